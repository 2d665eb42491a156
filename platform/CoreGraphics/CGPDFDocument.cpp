/*
 * Opens PDF documents through Poppler, from a file URL or from a copy of a data provider's bytes,
 * and hands out page objects with their number and size. A document holds one slot per page,
 * filled the first time CGPDFDocumentGetPage asks for it and reused afterwards. Pages point back
 * to their document, and the document's destructor clears each page's back-pointer, so a page kept
 * alive after it reports no document. CGPDFPageGetDrawingTransform maps a page's box, turned by
 * its rotation, into a target rect.
 */
#include <CoreFoundation/CFURL.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "backend/CGPDFObjects.h"

CGPDFPage::~CGPDFPage() {
  if (page) g_object_unref(page);
}

CGPDFDocument::~CGPDFDocument() {
  for (auto& page : pages)
    if (page) page->document = nullptr;
  if (document) g_object_unref(document);
}

namespace {

CGPDFDocumentRef documentFromPoppler(PopplerDocument* poppler, GError* error) {
  if (!poppler) {
    // On failure the GError is freed here, so callers only ever see null.
    if (error) g_error_free(error);
    return nullptr;
  }
  auto* document = new CGPDFDocument();
  document->document = poppler;
  // A negative page count from Poppler is treated as zero pages; every slot starts empty.
  document->pages.resize(size_t(std::max(0, poppler_document_get_n_pages(poppler))));
  return document;
}

}  // namespace

CFTypeID CGPDFDocumentGetTypeID(void) { return CGPDFDocument::typeID(); }
CFTypeID CGPDFPageGetTypeID(void) { return CGPDFPage::typeID(); }

CGPDFDocumentRef CGPDFDocumentCreateWithURL(CFURLRef url) {
  char path[PATH_MAX];
  // Only URLs that convert to a file-system path fitting in PATH_MAX are opened.
  if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path))
    return nullptr;
  // Poppler opens files by URI, so the path is converted first.
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  if (!uri) return nullptr;
  GError* error = nullptr;
  PopplerDocument* poppler = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  return documentFromPoppler(poppler, error);
}

CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider) {
  if (!provider) return nullptr;
  // Poppler reads the bytes for as long as the document lives: it gets a copy of its own.
  GBytes* bytes = g_bytes_new(provider->bytes, provider->size);
  GError* error = nullptr;
  PopplerDocument* poppler = poppler_document_new_from_bytes(bytes, nullptr, &error);
  // Only this function's own reference is dropped here.
  g_bytes_unref(bytes);
  return documentFromPoppler(poppler, error);
}

CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document) { return cgRetain(document); }
void CGPDFDocumentRelease(CGPDFDocumentRef document) { cgRelease(document); }

size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document) {
  return document ? document->pages.size() : 0;
}

CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber) {
  // Page numbers are 1-based, from 1 to the page count; slot index is pageNumber - 1.
  if (!document || pageNumber < 1 || pageNumber > document->pages.size()) return nullptr;
  RefPtr<CGPDFPage>& slot = document->pages[pageNumber - 1];
  if (!slot) {
    PopplerPage* poppler = poppler_document_get_page(document->document, int(pageNumber - 1));
    // If Poppler gives no page, the slot stays empty and a later call tries again.
    if (!poppler) return nullptr;
    auto page = adopt(new CGPDFPage());
    page->document = document;
    page->page = poppler;
    page->number = pageNumber;
    poppler_page_get_size(poppler, &page->size.width, &page->size.height);
    slot = page;
  }
  // The slot keeps the page; the caller retains it to hold it beyond the document.
  return slot.get();
}

CGPDFPageRef CGPDFPageRetain(CGPDFPageRef page) { return cgRetain(page); }
void CGPDFPageRelease(CGPDFPageRef page) { cgRelease(page); }
CGPDFDocumentRef CGPDFPageGetDocument(CGPDFPageRef page) { return page ? page->document : nullptr; }
size_t CGPDFPageGetPageNumber(CGPDFPageRef page) { return page ? page->number : 0; }

CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox) {
  // The box type is not consulted: every box is the page size from Poppler, with origin 0, 0.
  return page ? CGRectMake(0, 0, page->size.width, page->size.height) : CGRectNull;
}

int CGPDFPageGetRotationAngle(CGPDFPageRef page) { return page ? page->rotation : 0; }

CGAffineTransform CGPDFPageGetDrawingTransform(CGPDFPageRef page, CGPDFBox box, CGRect rect, int rotate,
                                               bool preserveAspectRatio) {
  if (!page) return CGAffineTransformIdentity;
  CGRect boxRect = CGPDFPageGetBoxRect(page, box);
  rect = CGRectStandardize(rect);
  // Reduced to 0, 90, 180 or 270: rotation 0 with rotate -90 gives -90, then +360 = 270; rotate
  // 100 rounds down to 90.
  int angle = ((page->rotation + rotate) % 360 + 360) % 360 / 90 * 90;
  bool sideways = angle == 90 || angle == 270;
  CGFloat w = sideways ? boxRect.size.height : boxRect.size.width;
  CGFloat h = sideways ? boxRect.size.width : boxRect.size.height;
  // Scales only shrink, capped at 1: a 612-wide box into a 306-wide rect gives 0.5, into 1000
  // stays 1.
  CGFloat sx = w > 0 ? std::min(1.0, rect.size.width / w) : 1;
  CGFloat sy = h > 0 ? std::min(1.0, rect.size.height / h) : 1;
  // Keeping the aspect ratio uses the smaller scale on both axes so the whole box fits.
  if (preserveAspectRatio) sx = sy = std::min(sx, sy);
  // Box centre → origin, turned clockwise by the angle, scaled, then onto the rect's centre.
  CGAffineTransform t = CGAffineTransformMakeTranslation(-CGRectGetMidX(boxRect), -CGRectGetMidY(boxRect));
  t = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(-angle * M_PI / 180));
  t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(sx, sy));
  return CGAffineTransformConcat(t,
                                 CGAffineTransformMakeTranslation(CGRectGetMidX(rect), CGRectGetMidY(rect)));
}
