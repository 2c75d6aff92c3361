// cdxCRot90DC: a drawing surface that lets ordinary horizontal drawing land
// in a target turned by a multiple of 90 degrees.
//
// Callers draw into Handle() within GetRotatedRect() (the requested
// rectangle turned into the surface's coordinates) and turn offsets with
// RotatePoint; the surface copies its content back into the requested
// rectangle of the target, turned back, exactly once (FlushToTarget, or on
// destruction). A printer target, a rectangle outside the target's clip box
// or a context that cannot be made leave the surface without a target, and
// everything later does nothing.
#pragma once

#include <windows.h>

#include "ui/geometry.h"

namespace orvel::ui {

class cdxCRot90DC {
 public:
  cdxCRot90DC(HDC target, const Rect& rect, int angleDegrees, bool copyTarget);
  ~cdxCRot90DC();
  cdxCRot90DC(const cdxCRot90DC&) = delete;
  cdxCRot90DC& operator=(const cdxCRot90DC&) = delete;

  // Prepares the surface for a (new) target rectangle; false when refused.
  bool Setup(HDC target, const Rect& rect, int angleDegrees, bool copyTarget);
  bool IsUsable() const { return m_pTarget != nullptr; }
  HDC Handle() const { return m_hDC; }
  Point RotatePoint(Point p) const;
  const Rect& GetRotatedRect() const { return m_rectRotated; }
  bool FlushToTarget();

  static Rect RotateRect(const Rect& r, int index);

 private:
  void CopyFromTarget(const Rect& q);
  void ReleaseSurface();
  void Refuse();

  HDC m_pTarget = nullptr;
  Rect m_rectRotated;
  Rect m_rectRotatedClip;
  Rect m_rectRequested;
  Rect m_rectClipped;
  int m_nIndex = 0;
  HBITMAP m_bitmap = nullptr;
  int m_cxBitmap = 0;
  int m_cyBitmap = 0;
  bool m_bFinished = true;
  HDC m_hDC = nullptr;
  COLORREF m_savedBkColor = 0;
  int m_savedBkMode = 0;
  COLORREF m_savedTextColor = 0;
  HGDIOBJ m_savedFont = nullptr;
  HGDIOBJ m_savedBitmap = nullptr;
};

}  // namespace orvel::ui
