#pragma once
// Paragraph attributes of drawn text: its alignment and how a line too long for its rectangle
// breaks.
#include <Foundation/NSObject.h>

#include <AppKit/AppKitDefines.h>

typedef NSUInteger NSTextAlignment;
enum : NSUInteger {
  NSLeftTextAlignment = 0,
  NSRightTextAlignment = 1,
  NSCenterTextAlignment = 2,
  NSJustifiedTextAlignment = 3,
  NSNaturalTextAlignment = 4
};

// Wrapping modes break the text into lines at the rectangle's width; the others keep it on one
// line, clipped at the rectangle's edge or shortened with an ellipsis where they say.
typedef NSUInteger NSLineBreakMode;
enum : NSUInteger {
  NSLineBreakByWordWrapping = 0,
  NSLineBreakByCharWrapping = 1,
  NSLineBreakByClipping = 2,
  NSLineBreakByTruncatingHead = 3,
  NSLineBreakByTruncatingTail = 4,
  NSLineBreakByTruncatingMiddle = 5
};

class NSMutableParagraphStyle;

class APPKIT_CLASS NSParagraphStyle : public NSObject {
  OBJC_CLASS_DECL(NSParagraphStyle, NSObject)

 public:
  static NSParagraphStyle* defaultParagraphStyle();
  NSTextAlignment alignment() const { return mAlignment; }
  NSLineBreakMode lineBreakMode() const { return mLineBreakMode; }
  // A new mutable copy (+1).
  NSMutableParagraphStyle* mutableCopy() const;

 protected:
  NSParagraphStyle() = default;
  NSTextAlignment mAlignment = NSNaturalTextAlignment;
  NSLineBreakMode mLineBreakMode = NSLineBreakByWordWrapping;
};

class APPKIT_CLASS NSMutableParagraphStyle : public NSParagraphStyle {
  OBJC_CLASS_DECL(NSMutableParagraphStyle, NSParagraphStyle)

 public:
  void setAlignment(NSTextAlignment alignment) { mAlignment = alignment; }
  void setLineBreakMode(NSLineBreakMode mode) { mLineBreakMode = mode; }

 protected:
  NSMutableParagraphStyle() = default;
};
