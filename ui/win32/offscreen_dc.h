// COffscreenDC: a drawing surface that collects a paint off screen and
// copies it to its target once, when it goes out of scope, so repaints do
// not flicker. Callers draw in the target's coordinates. On a printer the
// surface draws straight into the target.
#pragma once

#include <windows.h>


namespace orvel::ui {

class COffscreenDC {
 public:
  // area: the part of the target to cover, or null for the target's clip
  // box; copyBackground: start from the target's pixels of the area.
  COffscreenDC(HDC target, const RECT* area, bool copyBackground);
  ~COffscreenDC();
  COffscreenDC(const COffscreenDC&) = delete;
  COffscreenDC& operator=(const COffscreenDC&) = delete;

  // The context to draw into (the target itself on a printer).
  HDC Handle() const { return m_hDC; }
  bool IsOffscreen() const { return m_bMemDC; }
  const RECT& Area() const { return m_rect; }

 private:
  HDC m_hDC = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  HDC m_pDC;
  RECT m_rect{};
  bool m_bMemDC = false;
};

}  // namespace orvel::ui
