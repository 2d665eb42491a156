#pragma once
// Cells that show their value as one line of text in their font, alignment and text colour
// (grey while disabled): the cells of text fields and the data cells of table columns. A
// bezeled cell draws a sunken white field under the text, a bordered one a plain frame.
#include <AppKit/NSCell.h>

class NSColor;

class APPKIT_CLASS NSTextFieldCell : public NSActionCell {
  OBJC_CLASS_DECL(NSTextFieldCell, NSActionCell)

 public:
  NSColor* textColor() const;
  void setTextColor(NSColor* color);
  void drawWithFrame_inView(NSRect cellFrame, NSView* controlView) override;

 protected:
  NSTextFieldCell() = default;
  ~NSTextFieldCell() override;

 private:
  RefPtr<NSColor> mTextColor;
};
