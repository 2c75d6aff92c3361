// CBitmapView: the product logo in the setup dialog.
//
// Attached to a static control, it shows a picture handed over as the bytes
// of a picture file (LoadFromMemory). The bytes are decoded by the system's
// OLE picture loader, taken from OLEPRO32.DLL by ordinal at run time, so any
// format the loader accepts works. The picture is stretched over the whole
// client area (or drawn at its own size, centred) on a background colour,
// composed off screen and copied to the screen once.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "ui/win32/subclassed_window.h"

namespace orvel::ui {

class CBitmapView : public SelfPaintedWindow {
 public:
  CBitmapView();
  ~CBitmapView() override;

  // Replaces the picture with the one these bytes hold (they are copied).
  // Bytes the loader cannot show, or a picture that is not a bitmap: the
  // "Image load error" message, and the view shows no picture. The old
  // picture is released first, so a failed load leaves the view empty.
  // Returns whether a picture is now shown.
  bool LoadFromMemory(const std::uint8_t* bytes, std::size_t count);

  bool HasPicture() const { return m_bmpPicture != nullptr; }
  SIZE PictureSize() const { return {m_cxPicture, m_cyPicture}; }
  void SetBackground(COLORREF colour) { m_clrBack = colour; }
  void SetNaturalSize(bool natural) { m_bNaturalSize = natural; }

  // Paints the view into a context: the background, then the picture.
  void Paint(HDC dc) override;
  // Draws the picture into (left, top, right, bottom) of the target.
  void DrawPicture(HDC target, int left, int top, int right, int bottom);

 protected:
  // Tells the user that the bytes could not be shown (a message box).
  virtual void ReportLoadError();

 private:
  void ReleasePicture();
  HBITMAP Decode(const std::uint8_t* bytes, std::size_t count);

  HBITMAP m_bmpPicture = nullptr;
  LONG m_cxPicture = 0;
  LONG m_cyPicture = 0;
  COLORREF m_clrBack;
  bool m_bNaturalSize = false;
};

}  // namespace orvel::ui
