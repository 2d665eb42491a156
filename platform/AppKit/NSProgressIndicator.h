#pragma once
// Progress indicators: a bar that fills from the left as the value goes from the minimum to the
// maximum (0 to 100 unless told otherwise); values are kept within that range. From a nib:
// "minValue", "maxValue" and "doubleValue". Bound, "value" shows the observed number.
#include <AppKit/NSView.h>

class APPKIT_CLASS NSProgressIndicator : public NSView {
  OBJC_CLASS_DECL(NSProgressIndicator, NSView)

 public:
  NSObject* initWithCoder(NSCoder* coder) override;

  double minValue() const { return mMinValue; }
  void setMinValue(double value);
  double maxValue() const { return mMaxValue; }
  void setMaxValue(double value);
  double doubleValue() const { return mDoubleValue; }
  void setDoubleValue(double value);
  void incrementBy(double delta) { setDoubleValue(mDoubleValue + delta); }

  void drawRect(NSRect dirtyRect) override;

 protected:
  NSProgressIndicator() = default;

 private:
  double mMinValue = 0, mMaxValue = 100, mDoubleValue = 0;
};
