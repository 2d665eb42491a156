#pragma once
// Text fields: a control showing one line of text, as a label or as an editable field, drawn by
// its text field cell. From a nib, besides the control's keys: "editable", "bezeled",
// "bordered" and "textColor"; an editable field is bezeled unless the nib says otherwise.
#include <AppKit/NSControl.h>
#include <AppKit/NSTextFieldCell.h>

class NSColor;

class APPKIT_CLASS NSTextField : public NSControl {
  OBJC_CLASS_DECL(NSTextField, NSControl)

 public:
  struct Meta : NSControl::Meta {
    Class cellClass(Class cls) const override;
  };

  static NSTextField* labelWithString(NSString* string);
  NSObject* initWithCoder(NSCoder* coder) override;

  NSTextFieldCell* textFieldCell() const;
  bool isEditable() const { return cell() && cell()->isEditable(); }
  void setEditable(bool editable);
  bool isBezeled() const { return cell() && cell()->isBezeled(); }
  void setBezeled(bool bezeled);
  bool isBordered() const { return cell() && cell()->isBordered(); }
  void setBordered(bool bordered);
  NSColor* textColor() const;
  void setTextColor(NSColor* color);

 protected:
  NSTextField() = default;
};
