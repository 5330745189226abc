; The Windows installer of the KORVEL AIS Class B service kit (makensis; scripts/release).
;
; It installs the kit folder as `cmake --install` of the win32-release build made it (upgrader.exe,
; sdprep.exe, upgrader.ini and Bin\) for every user of the machine, into a folder below Program
; Files that the user may choose, adds Start-menu shortcuts for both programs and registers an
; uninstaller in the list of installed programs; its Finish page offers to start the upgrader.
; The uninstaller removes what the installer put there, under the names it put there, and then
; each folder that is left empty: files a user added to the kit folder (a firmware package of
; their own in Bin\) stay, with their folders.
;
; upgrader.ini holds the unit's key, which the technician writes into it: an installation keeps
; the one it finds (also one that an earlier kit's uninstaller, which deleted it, leaves behind
; for a moment), and the uninstaller keeps an edited one, with the folder it lies in recorded in
; HKLM\Software\KORVEL\Service Kit, so that the next installation goes there and uses it. Only
; the removal that the user chooses on the uninstaller's components page (silently:
; uninstall.exe /S /REMOVESETTINGS) deletes it.
; Silent: setup.exe /S [/D=folder]; uninstall.exe /S [/REMOVESETTINGS].
;
; Defined on the command line (makensis -D...):
;   KIT_VERSION        the kit's version, such as 1.1
;   KIT_FILE_VERSION   the same as four numbers, such as 1.1.0.0
;   KIT_FIRMWARE       what the kit carries: "firmware 1.1.0" or "no firmware"
;   KIT_FILES          a script of File commands that installs the kit folder (in SetOutPath),
;                      but for upgrader.ini
;   KIT_UNFILES        a script of Delete and RMDir commands that removes the same files
;   KIT_SETTINGS       the kit folder's upgrader.ini
;   KIT_ICON           the kit's icon (.ico), which the installer and the uninstaller show
;   KIT_OUTFILE        the installer to write

Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define KIT_PRODUCT "KORVEL AIS Class B Service Kit"
!define KIT_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVEL Service Kit"
; Where the kit lies and which of its folders it made: as long as the kit or its settings are there.
!define KIT_KEY "Software\KORVEL\Service Kit"
!define KIT_MENU_FOLDER "$SMPROGRAMS\KORVEL Service Kit"
!define KIT_UPGRADER_SHORTCUT "KORVEL Firmware Upgrade.lnk"
!define KIT_SDPREP_SHORTCUT "KORVEL SD Card Preparation.lnk"
!define KIT_SETTINGS_FILE "upgrader.ini"

Name "${KIT_PRODUCT} ${KIT_VERSION}"
Caption "${KIT_PRODUCT} ${KIT_VERSION} (${KIT_FIRMWARE}) Setup"
BrandingText "KORVEL"
OutFile "${KIT_OUTFILE}"
InstallDir "$PROGRAMFILES\KORVEL\Service Kit"
InstallDirRegKey HKLM "${KIT_KEY}" "InstallFolder"

VIProductVersion "${KIT_FILE_VERSION}"
VIFileVersion "${KIT_FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${KIT_PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "KORVEL"
VIAddVersionKey /LANG=1033 "FileDescription" "${KIT_PRODUCT} ${KIT_VERSION} Setup (${KIT_FIRMWARE})"
VIAddVersionKey /LANG=1033 "FileVersion" "${KIT_FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${KIT_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) KORVEL"

!define MUI_ABORTWARNING
!define MUI_ICON "${KIT_ICON}"
!define MUI_UNICON "${KIT_ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start KORVEL Firmware Upgrade"
!define MUI_FINISHPAGE_RUN_FUNCTION StartUpgrader
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext all
FunctionEnd

; The installer runs with the administrator's rights, which the upgrader must not inherit: the
; shell starts it, as the user who is logged on.
Function StartUpgrader
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\upgrader.exe"'
FunctionEnd

; The earlier installation, or the settings that an uninstaller kept: its folder and the
; outermost folder that its installer made ("" when it made none).
Var EarlierFolder
Var EarlierMade

; The outermost folder of $INSTDIR that did not exist before (the installer made it and those
; inside it), or "" when $INSTDIR existed. A folder that holds the settings of an earlier
; installation there is the one that installation made.
Var MadeFolder

Function FindFolderToMake
  ${If} $EarlierFolder == $INSTDIR
  ${AndIf} $EarlierMade != ""
  ${AndIf} ${FileExists} "$INSTDIR\${KIT_SETTINGS_FILE}"
    StrCpy $MadeFolder "$EarlierMade"
    Return
  ${EndIf}
  StrCpy $MadeFolder ""
  StrCpy $R1 "$INSTDIR"
  ${DoUntil} $R1 == ""
    ${If} ${FileExists} "$R1\*.*"
      ${Break}
    ${EndIf}
    StrCpy $MadeFolder "$R1"
    ${GetParent} "$R1" $R1
  ${Loop}
FunctionEnd

; Removes FOLDER and each folder outside it up to OUTERMOST, each only when empty: the folders
; that the installer made. Nothing when OUTERMOST is "" (the folder was there before).
!macro RemoveMadeFolders FOLDER OUTERMOST
  ${If} ${OUTERMOST} != ""
    StrCpy $R1 "${FOLDER}"
    ${Do}
      RMDir "$R1"
      ${If} $R1 == ${OUTERMOST}
      ${OrIf} $R1 == ""
        ${Break}
      ${EndIf}
      ${GetParent} "$R1" $R1
    ${Loop}
  ${EndIf}
!macroend

; An earlier installation goes first, with its own uninstaller, so that nothing it installed
; and this kit does not carry (its firmware) stays behind unlisted. Uninstallers of kits before
; this one delete upgrader.ini: it is put back where it was.
Function RemoveEarlierInstallation
  ReadRegStr $EarlierMade HKLM "${KIT_KEY}" "MadeFolder"
  ReadRegStr $EarlierFolder HKLM "${KIT_UNINSTALL_KEY}" "InstallLocation"
  ${If} $EarlierFolder == ""
    ReadRegStr $EarlierFolder HKLM "${KIT_KEY}" "InstallFolder"
    Return
  ${EndIf}
  ${If} $EarlierMade == ""
    ReadRegStr $EarlierMade HKLM "${KIT_UNINSTALL_KEY}" "MadeFolder"
  ${EndIf}
  ${IfNot} ${FileExists} "$EarlierFolder\uninstall.exe"
    Return
  ${EndIf}
  InitPluginsDir
  ${If} ${FileExists} "$EarlierFolder\${KIT_SETTINGS_FILE}"
    CopyFiles /SILENT "$EarlierFolder\${KIT_SETTINGS_FILE}" "$PLUGINSDIR\earlier.ini"
  ${EndIf}
  DetailPrint "Removing the installation in $EarlierFolder"
  ExecWait '"$EarlierFolder\uninstall.exe" /S _?=$EarlierFolder' $1
  ${If} $1 != 0
    Abort "The installation in $EarlierFolder could not be removed (status $1)."
  ${EndIf}
  ; Run in place (_?=), the uninstaller cannot remove itself and its folders.
  Delete "$EarlierFolder\uninstall.exe"
  ${If} ${FileExists} "$PLUGINSDIR\earlier.ini"
  ${AndIfNot} ${FileExists} "$EarlierFolder\${KIT_SETTINGS_FILE}"
    CreateDirectory "$EarlierFolder"
    CopyFiles /SILENT "$PLUGINSDIR\earlier.ini" "$EarlierFolder\${KIT_SETTINGS_FILE}"
  ${EndIf}
  !insertmacro RemoveMadeFolders "$EarlierFolder" "$EarlierMade"
FunctionEnd

; The settings file: the one found in $INSTDIR stays; one kept in the folder of an earlier
; installation elsewhere moves here; else the kit's own.
Function InstallSettings
  ${If} $EarlierFolder != ""
  ${AndIf} $EarlierFolder != $INSTDIR
  ${AndIf} ${FileExists} "$EarlierFolder\${KIT_SETTINGS_FILE}"
  ${AndIfNot} ${FileExists} "$INSTDIR\${KIT_SETTINGS_FILE}"
    CopyFiles /SILENT "$EarlierFolder\${KIT_SETTINGS_FILE}" "$INSTDIR\${KIT_SETTINGS_FILE}"
    ${If} ${FileExists} "$INSTDIR\${KIT_SETTINGS_FILE}"
      Delete "$EarlierFolder\${KIT_SETTINGS_FILE}"
      !insertmacro RemoveMadeFolders "$EarlierFolder" "$EarlierMade"
    ${EndIf}
  ${EndIf}
  SetOverwrite off
  File "/oname=$INSTDIR\${KIT_SETTINGS_FILE}" "${KIT_SETTINGS}"
  SetOverwrite on
FunctionEnd

Section "Service kit" SectionKit
  SectionIn RO
  Call RemoveEarlierInstallation
  Call FindFolderToMake
  SetOutPath "$INSTDIR"
  !include "${KIT_FILES}"
  Call InstallSettings
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Both shortcuts start in the kit folder: sdprep reads Bin\ below its current directory.
  SetOutPath "$INSTDIR"
  CreateDirectory "${KIT_MENU_FOLDER}"
  CreateShortCut "${KIT_MENU_FOLDER}\${KIT_UPGRADER_SHORTCUT}" "$INSTDIR\upgrader.exe"
  CreateShortCut "${KIT_MENU_FOLDER}\${KIT_SDPREP_SHORTCUT}" "$INSTDIR\sdprep.exe"

  WriteRegStr HKLM "${KIT_KEY}" "InstallFolder" "$INSTDIR"
  WriteRegStr HKLM "${KIT_KEY}" "MadeFolder" "$MadeFolder"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayName" "${KIT_PRODUCT} (${KIT_FIRMWARE})"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayVersion" "${KIT_VERSION}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "Publisher" "KORVEL"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "URLInfoAbout" "https://www.korvel.com/"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\upgrader.exe"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; $R0 is 1 when the files A and B hold the same bytes, else 0.
!macro SameBytes A B
  StrCpy $R0 0
  FileOpen $R1 "${A}" r
  FileOpen $R2 "${B}" r
  ${If} $R1 != ""
  ${AndIf} $R2 != ""
    ${Do}
      ClearErrors
      FileReadByte $R1 $R3
      ${If} ${Errors}
        ClearErrors
        FileReadByte $R2 $R4
        ${IfThen} ${Errors} ${|} StrCpy $R0 1 ${|}
        ${Break}
      ${EndIf}
      FileReadByte $R2 $R4
      ${If} ${Errors}
      ${OrIf} $R3 != $R4
        ${Break}
      ${EndIf}
    ${Loop}
  ${EndIf}
  ${IfThen} $R1 != "" ${|} FileClose $R1 ${|}
  ${IfThen} $R2 != "" ${|} FileClose $R2 ${|}
!macroend

Section "-un.Kit"
  Delete "${KIT_MENU_FOLDER}\${KIT_UPGRADER_SHORTCUT}"
  Delete "${KIT_MENU_FOLDER}\${KIT_SDPREP_SHORTCUT}"
  RMDir "${KIT_MENU_FOLDER}"
  !include "${KIT_UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
SectionEnd

Section /o "un.Settings (upgrader.ini, with the unit's key)" UnSectionSettings
  Delete "$INSTDIR\${KIT_SETTINGS_FILE}"
SectionEnd

; Settings as the kit shipped them go; edited ones stay, and so do the folders that hold them
; and the record of them, for the next installation.
Section "-un.Folders"
  InitPluginsDir
  File "/oname=$PLUGINSDIR\shipped.ini" "${KIT_SETTINGS}"
  !insertmacro SameBytes "$INSTDIR\${KIT_SETTINGS_FILE}" "$PLUGINSDIR\shipped.ini"
  ${If} $R0 == 1
    Delete "$INSTDIR\${KIT_SETTINGS_FILE}"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${KIT_SETTINGS_FILE}"
    DetailPrint "Kept $INSTDIR\${KIT_SETTINGS_FILE}, which holds your settings"
  ${Else}
    ReadRegStr $0 HKLM "${KIT_KEY}" "MadeFolder"
    !insertmacro RemoveMadeFolders "$INSTDIR" "$0"
    DeleteRegKey HKLM "${KIT_KEY}"
    DeleteRegKey /ifempty HKLM "Software\KORVEL"
  ${EndIf}
  DeleteRegKey HKLM "${KIT_UNINSTALL_KEY}"
SectionEnd

; Run from a copy of itself in the temporary folder, the uninstaller cannot delete that copy
; while it runs (it only marks it for deletion at the next start of Windows): a hidden command
; prompt deletes it, and its folder, once it has ended. Run in place (by a newer installer,
; which deletes it), it leaves itself alone.
Function un.RemoveOwnCopy
  ${If} $EXEDIR == $INSTDIR
    Return
  ${EndIf}
  ; Its working folder must not be the one it removes.
  SetOutPath "$TEMP"
  ExecShell "open" "$SYSDIR\cmd.exe" '/c for /l %i in (1,1,60) do @(ping -n 2 127.0.0.1 >nul & del /f /q "$EXEPATH" 2>nul & rmdir "$EXEDIR" 2>nul & if not exist "$EXEDIR" exit)' SW_HIDE
FunctionEnd

Function un.onUninstSuccess
  ${If} ${Silent}
    Call un.RemoveOwnCopy
  ${EndIf}
FunctionEnd

Function un.onGUIEnd
  Call un.RemoveOwnCopy
FunctionEnd

Function un.onInit
  SetShellVarContext all
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSectionSettings}
  ${EndIf}
FunctionEnd
