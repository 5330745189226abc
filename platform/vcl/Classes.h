// Persistent objects, components and their ownership, string lists, events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/vcl/Property.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

// Events are plain fields holding a function (or nothing): `Button1->OnClick = handler;`.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Binds a method of an object as an event handler: `OnClick = Method(this, &TForm1::Click)`.
template <class Object, class Result, class... Args>
std::function<Result(Args...)> Method(Object* object, Result (Object::*method)(Args...)) {
  return [object, method](Args... args) -> Result {
    return (object->*method)(std::forward<Args>(args)...);
  };
}

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The modifier keys held down with a key.
enum TShiftStateItem { ssShift, ssAlt, ssCtrl };
using TShiftState = Set<TShiftStateItem, ssShift, ssCtrl>;

// An object whose state can be copied from another through Assign.
class TPersistent : public TObject {
 public:
  // Copies Source into this object. The default asks Source to do it (AssignTo); a pair that
  // neither side knows raises EConvertError "Cannot assign a TSource to a TDest".
  virtual void Assign(TPersistent* Source);

 protected:
  // Copies this object into Dest; the default knows no destination.
  virtual void AssignTo(TPersistent* Dest);
};

// A persistent object with an owner. The owner frees what it owns when it is freed itself; a
// component freed earlier leaves its owner's list.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TProperty<String> Name;
  TProperty<NativeInt> Tag{0};
  TReadOnlyProperty<TComponent*> Owner{[this] { return owner_; }};
  TReadOnlyProperty<int> ComponentCount{[this] { return static_cast<int>(components_.size()); }};

  // The owned component at Index, in the order they were created; EListError when outside.
  TComponent* Components(int Index) const;

  // Takes AComponent over from its current owner (if any).
  void InsertComponent(TComponent* AComponent);
  // Gives AComponent up; it then has no owner and must be freed by someone else.
  void RemoveComponent(TComponent* AComponent);

 protected:
  // Frees every owned component, the last created first. Classes whose members the owned
  // components still use while they are freed call it from their own destructor.
  void DestroyComponents();

 private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
};

// A list of strings. TStrings gives the operations; TStringList holds the strings.
class TStrings : public TPersistent {
 public:
  TReadOnlyProperty<int> Count{[this] { return GetCount(); }};
  // All lines, each ended by CR LF; written, the text is split at CR LF, LF or CR.
  TComputedProperty<String> Text{[this] { return GetText(); }, [this](const String& t) { SetText(t); }};

  String operator[](int Index) const { return Get(Index); }
  String Strings(int Index) const { return Get(Index); }
  void Put(int Index, const String& S);

  int Add(const String& S);
  void AddStrings(TStrings* Strings);
  void Insert(int Index, const String& S);
  void Delete(int Index);
  void Clear();
  void Assign(TPersistent* Source) override;

  // Between BeginUpdate and the matching EndUpdate changes are gathered into one notice.
  void BeginUpdate();
  void EndUpdate();

 protected:
  virtual int GetCount() const = 0;
  virtual String Get(int Index) const = 0;
  virtual void PutString(int Index, const String& S) = 0;
  virtual void InsertString(int Index, const String& S) = 0;
  virtual void DeleteString(int Index) = 0;
  virtual void ClearStrings() = 0;
  // Runs after a change, or once after a batch of them.
  virtual void Changed() = 0;
  [[noreturn]] static void RaiseIndexError(int Index);

 private:
  String GetText() const;
  void SetText(const String& text);
  void Modified();

  int updateCount_ = 0;
  bool modifiedInUpdate_ = false;
};

// The lines are kept in runs of equal lines, each run's text once, end to end in one block: a
// long list of short lines costs little more than its characters, and a run of equal lines (a
// packet log's acknowledgements) next to nothing.
class TStringList : public TStrings {
 public:
  // Runs after every change of the list.
  TNotifyEvent OnChange;

 protected:
  int GetCount() const override {
    return runs_.empty() ? 0 : static_cast<int>(runs_.back().LinesEnd);
  }
  String Get(int Index) const override;
  void PutString(int Index, const String& S) override;
  void InsertString(int Index, const String& S) override;
  void DeleteString(int Index) override;
  void ClearStrings() override;
  void Changed() override;

 private:
  struct TRun {
    std::uint32_t TextEnd;   // where the run's text ends in text_ (it begins where the last ends)
    std::uint32_t LinesEnd;  // the lines before this run and in it
  };

  void CheckIndex(int Index, std::size_t limit) const;
  // The run that holds the line.
  std::size_t RunOf(std::size_t line) const;
  std::size_t TextStart(std::size_t run) const { return run == 0 ? 0 : runs_[run - 1].TextEnd; }
  std::size_t LinesStart(std::size_t run) const { return run == 0 ? 0 : runs_[run - 1].LinesEnd; }
  std::string_view TextOf(std::size_t run) const;
  // Puts a run of one line before run `run` (at the end when it is runs_.size()).
  void InsertRun(std::size_t run, const String& S);
  // Splits the run so that a run begins at the line.
  void SplitAt(std::size_t line);
  // Moves the ends of the runs from `first` on.
  void Shift(std::size_t first, std::ptrdiff_t text, std::ptrdiff_t lines);
  // EOutOfResources when the list would outgrow what its runs can count.
  void CheckRoom(std::size_t text) const;

  String text_;
  std::vector<TRun> runs_;
};
