; The Windows installer of the KORVEL AIS Class B service kit (makensis; scripts/release).
;
; It installs the kit folder as `cmake --install` of the win32-release build made it (upgrader.exe,
; sdprep.exe, upgrader.ini and Bin\) for every user of the machine, into a folder below Program
; Files that the user may choose, adds Start-menu shortcuts for both programs and registers an
; uninstaller in the list of installed programs. The uninstaller removes what the installer put
; there, under the names it put there, and then each folder that is left empty: files a user
; added to the kit folder (a firmware package of their own in Bin\) stay, with their folders.
; Silent: setup.exe /S [/D=folder]; uninstall.exe /S.
;
; Defined on the command line (makensis -D...):
;   KIT_VERSION        the kit's version, such as 1.1
;   KIT_FILE_VERSION   the same as four numbers, such as 1.1.0.0
;   KIT_FIRMWARE       what the kit carries: "firmware 1.1.0" or "no firmware"
;   KIT_FILES          a script of File commands that installs the kit folder (in SetOutPath)
;   KIT_UNFILES        a script of Delete and RMDir commands that removes the same files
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

!define KIT_PRODUCT "KORVEL AIS Class B Service Kit"
!define KIT_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVEL Service Kit"
!define KIT_MENU_FOLDER "$SMPROGRAMS\KORVEL Service Kit"
!define KIT_UPGRADER_SHORTCUT "KORVEL AIS Class B Firmware Upgrade.lnk"
!define KIT_SDPREP_SHORTCUT "Varsen Q317 generate SD environment tool.lnk"

Name "${KIT_PRODUCT} ${KIT_VERSION}"
Caption "${KIT_PRODUCT} ${KIT_VERSION} (${KIT_FIRMWARE}) Setup"
BrandingText "KORVEL"
OutFile "${KIT_OUTFILE}"
InstallDir "$PROGRAMFILES\KORVEL\Service Kit"
InstallDirRegKey HKLM "${KIT_UNINSTALL_KEY}" "InstallLocation"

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
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

; The outermost folder of $INSTDIR that did not exist before (the installer made it and those
; inside it), or "" when $INSTDIR existed.
Var MadeFolder

Function FindFolderToMake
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
; and this kit does not carry (its firmware) stays behind unlisted.
Function RemoveEarlierInstallation
  ReadRegStr $0 HKLM "${KIT_UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $2 HKLM "${KIT_UNINSTALL_KEY}" "MadeFolder"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "Removing the installation in $0"
  ExecWait '"$0\uninstall.exe" /S _?=$0' $1
  ${If} $1 != 0
    Abort "The installation in $0 could not be removed (status $1)."
  ${EndIf}
  ; Run in place (_?=), the uninstaller cannot remove itself and its folders.
  Delete "$0\uninstall.exe"
  !insertmacro RemoveMadeFolders "$0" "$2"
FunctionEnd

Section "Service kit" SectionKit
  SectionIn RO
  Call RemoveEarlierInstallation
  Call FindFolderToMake
  SetOutPath "$INSTDIR"
  !include "${KIT_FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Both shortcuts start in the kit folder: sdprep reads Bin\ below its current directory.
  SetOutPath "$INSTDIR"
  CreateDirectory "${KIT_MENU_FOLDER}"
  CreateShortCut "${KIT_MENU_FOLDER}\${KIT_UPGRADER_SHORTCUT}" "$INSTDIR\upgrader.exe"
  CreateShortCut "${KIT_MENU_FOLDER}\${KIT_SDPREP_SHORTCUT}" "$INSTDIR\sdprep.exe"

  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayName" "${KIT_PRODUCT} (${KIT_FIRMWARE})"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayVersion" "${KIT_VERSION}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "Publisher" "KORVEL"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "URLInfoAbout" "https://www.korvel.com/"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\upgrader.exe"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "MadeFolder" "$MadeFolder"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ReadRegStr $0 HKLM "${KIT_UNINSTALL_KEY}" "MadeFolder"
  Delete "${KIT_MENU_FOLDER}\${KIT_UPGRADER_SHORTCUT}"
  Delete "${KIT_MENU_FOLDER}\${KIT_SDPREP_SHORTCUT}"
  RMDir "${KIT_MENU_FOLDER}"
  !include "${KIT_UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  !insertmacro RemoveMadeFolders "$INSTDIR" "$0"
  DeleteRegKey HKLM "${KIT_UNINSTALL_KEY}"
SectionEnd
