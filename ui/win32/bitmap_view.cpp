/*
 * Decodes picture-file bytes through the OLE picture loader and paints the result into the view.
 * LoadFromMemory drops the old bitmap, then Decode copies the bytes into a global-memory stream,
 * loads an IPicture and keeps a DIB-section copy of its bitmap, whose size is stored. Paint fills
 * the background into an offscreen context and calls DrawPicture, which blits through a memory DC,
 * first realizing a palette on palette displays.
 */
#include "ui/win32/bitmap_view.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstring>
#include <vector>

#include "platform/win32/system_libraries.h"
#include "ui/picture_layout.h"
#include "ui/win32/gdi_surface.h"
#include "ui/win32/offscreen_dc.h"

namespace orvel::ui {

namespace {

// {7BF80980-BF32-101A-8BBB-00AA00300CAB}, the picture interface.
constexpr IID kPictureInterface = {
    0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
constexpr WORD kPictureLoaderOrdinal = 251;

using LoadPictureFn = HRESULT(WINAPI*)(IStream*, LONG, BOOL, REFIID, void**);

// The loader of OLEPRO32.DLL (from the system folder), loaded once for the
// process; null when the system lacks it.
LoadPictureFn PictureLoader() {
  // The function-local static runs the lambda once, even across threads, so the library is loaded
  // only on the first call; a missing library or entry leaves the pointer null for good.
  static LoadPictureFn loader = [] {
    HMODULE library = win32::LoadSystemLibrary("OLEPRO32.DLL");
    FARPROC proc = library ? GetProcAddress(library, MAKEINTRESOURCEA(kPictureLoaderOrdinal))
                           : nullptr;
    return reinterpret_cast<LoadPictureFn>(reinterpret_cast<void (*)()>(proc));
  }();
  return loader;
}

// A memory stream over a copy of the bytes; the stream owns the memory.
IStream* StreamOver(const std::uint8_t* bytes, std::size_t count) {
  // An empty input is rounded up to one byte so it still gets a valid handle and stream.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, count > 0 ? count : 1);
  if (memory == nullptr) return nullptr;
  if (void* p = GlobalLock(memory)) {
    if (count > 0) std::memcpy(p, bytes, count);
    GlobalUnlock(memory);
  }
  IStream* stream = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last Release; it is freed here only
  // when creation fails.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return nullptr;
  }
  return stream;
}

}  // namespace

CBitmapView::CBitmapView() : m_clrBack(GetSysColor(COLOR_BTNFACE)) {}

CBitmapView::~CBitmapView() {
  Detach();
  ReleasePicture();
}

void CBitmapView::ReleasePicture() {
  if (m_bmpPicture != nullptr) DeleteObject(m_bmpPicture);
  m_bmpPicture = nullptr;
  m_cxPicture = m_cyPicture = 0;
}

HBITMAP CBitmapView::Decode(const std::uint8_t* bytes, std::size_t count) {
  LoadPictureFn load = PictureLoader();
  IStream* stream = StreamOver(bytes, count);
  if (load == nullptr || stream == nullptr) {
    if (stream) stream->Release();
    return nullptr;
  }
  IPicture* picture = nullptr;
  HRESULT hr = load(stream, static_cast<LONG>(count), FALSE, kPictureInterface,
                    reinterpret_cast<void**>(&picture));
  stream->Release();
  if (FAILED(hr) || picture == nullptr) return nullptr;
  // The picture owns its handle and deletes it with itself: the view keeps
  // its own copy (a DIB section, whose colour table a palette display
  // needs) and lets the picture go.
  HBITMAP copy = nullptr;
  SHORT type = PICTYPE_UNINITIALIZED;
  OLE_HANDLE handle = 0;
  if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP &&
      SUCCEEDED(picture->get_Handle(&handle)) && handle != 0) {
    HANDLE own = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
    // Width and height 0 keep the original size; the copy is a separate DIB section, so it
    // outlives picture->Release below.
    copy = static_cast<HBITMAP>(CopyImage(own, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  }
  picture->Release();
  return copy;
}

bool CBitmapView::LoadFromMemory(const std::uint8_t* bytes, std::size_t count) {
  ReleasePicture();
  HBITMAP bitmap = Decode(bytes, count);
  BITMAP bm;
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) == 0) {
    if (bitmap) DeleteObject(bitmap);
    ReportLoadError();
  } else {
    m_bmpPicture = bitmap;
    m_cxPicture = bm.bmWidth;
    m_cyPicture = bm.bmHeight;
  }
  // The repaint happens on success and failure alike, so after a failed load only the background
  // shows; without a window nothing is invalidated.
  if (Handle()) InvalidateRect(Handle(), nullptr, TRUE);
  return HasPicture();
}

void CBitmapView::ReportLoadError() { MessageBoxA(nullptr, "Image load error", "Error", MB_OK); }

void CBitmapView::Paint(HDC dc) {
  RECT client;
  GetClientRect(Handle(), &client);
  COffscreenDC surface(dc, &client, false);
  GdiSurface(surface.Handle()).FillSolidRect(FromRECT(client), m_clrBack);
  if (HasPicture()) {
    DrawPicture(surface.Handle(), client.left, client.top, client.right, client.bottom);
  }
}

void CBitmapView::DrawPicture(HDC target, int left, int top, int right, int bottom) {
  HDC memory = CreateCompatibleDC(target);
  if (memory == nullptr) return;
  // The bitmap is selected into the memory DC both as StretchBlt's source and for
  // GetDIBColorTable, which reads the table of the DC's selected bitmap.
  HGDIOBJ old = SelectObject(memory, m_bmpPicture);
  DIBSECTION section{};
  // GetObjectA returns the bytes it filled: sizeof(DIBSECTION) for a DIB section, sizeof(BITMAP)
  // for a device-dependent bitmap, 0 on failure, in which case nothing is drawn.
  int got = GetObjectA(m_bmpPicture, sizeof section, &section);
  if (got != 0) {
    Rect d = PictureDestination({left, top, right, bottom}, {m_cxPicture, m_cyPicture},
                                m_bNaturalSize);
    SetStretchBltMode(target, COLORONCOLOR);
    auto blit = [&] {
      StretchBlt(target, d.left, d.top, d.Width(), d.Height(), memory, 0, 0, m_cxPicture,
                 m_cyPicture, SRCCOPY);
    };
    if (GetDeviceCaps(target, RASTERCAPS) & RC_PALETTE) {
      // A device-dependent bitmap has no section header: its depth is the bitmap's.
      bool isSection = got == static_cast<int>(sizeof section);
      // A biClrUsed of 0 means a full table for the depth: 8 bits gives 256 and gets its own
      // palette, while 16 bits gives 65536 and gets halftone.
      long n = PaletteColourCount(isSection ? section.dsBmih.biBitCount : section.dsBm.bmBitsPixel,
                                  isSection ? section.dsBmih.biClrUsed : 0);
      HPALETTE palette = nullptr;
      if (n <= kMaxOwnPaletteColours) {
        RGBQUAD colours[256];
        // n is at most 256 here, so colours is large enough; read is what the table really holds,
        // 0 when there is none.
        UINT read = GetDIBColorTable(memory, 0, static_cast<UINT>(n), colours);
        if (read > 0) {
          std::vector<BYTE> storage(sizeof(LOGPALETTE) + read * sizeof(PALETTEENTRY));
          auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
          log->palVersion = 0x300;
          log->palNumEntries = static_cast<WORD>(read);
          for (UINT i = 0; i < read; ++i) {
            log->palPalEntry[i] = {colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
          }
          palette = CreatePalette(log);
        }
      }
      // More colours than a palette of its own holds, or no colour table to
      // read: the halftone palette.
      if (palette == nullptr) palette = CreateHalftonePalette(target);
      // The palette is selected and realized before the blit and the previous one restored
      // afterwards, so the palette is no longer selected when it is deleted.
      HPALETTE previous = SelectPalette(target, palette, FALSE);
      RealizePalette(target);
      blit();
      SelectPalette(target, previous, FALSE);
      DeleteObject(palette);
    } else {
      blit();
    }
  }
  // Restoring the old object frees the bitmap from the memory DC before DeleteDC, so m_bmpPicture
  // stays usable for later paints.
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace orvel::ui
