/*
 * Collects drawing in a memory bitmap laid out in turned coordinates and copies it into the target
 * with PlgBlt, turned the other way. Setup checks the target, clips the request to the target's
 * clip box, copies the target's text colours, mode and font into the memory context, and sizes a
 * bitmap that later Setup calls reuse. CopyFromTarget can seed the bitmap with the target's
 * pixels. FlushToTarget sets m_bFinished so the copy back happens once; the destructor flushes if
 * that has not happened yet, then restores and frees the memory context.
 */
#include "ui/win32/rot90_dc.h"

#include "ui/rotation.h"
#include "ui/win32/gdi_surface.h"

namespace orvel::ui {

namespace {

// The parallelogram of PlgBlt: the rectangle's top-left, top-right and
// bottom-left corners turned by index.
void TurnedCorners(const Rect& r, int index, POINT (&points)[3]) {
  // PlgBlt takes the destination's upper-left, upper-right and lower-left corners and derives the
  // fourth, so turning these three corners turns the whole rectangle.
  const Point corners[3] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}};
  for (int i = 0; i < 3; ++i) {
    Point p = ui::RotatePoint(corners[i], index);
    points[i] = {p.x, p.y};
  }
}

}  // namespace

cdxCRot90DC::cdxCRot90DC(HDC target, const Rect& rect, int angleDegrees, bool copyTarget) {
  Setup(target, rect, angleDegrees, copyTarget);
}

cdxCRot90DC::~cdxCRot90DC() {
  // The flush must come before ReleaseSurface, which clears m_pTarget and would make FlushToTarget
  // return early.
  if (!m_bFinished) FlushToTarget();
  ReleaseSurface();
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
}

Rect cdxCRot90DC::RotateRect(const Rect& r, int index) { return ui::RotateRect(r, index); }

Point cdxCRot90DC::RotatePoint(Point p) const { return ui::RotatePoint(p, m_nIndex); }

void cdxCRot90DC::Refuse() {
  m_pTarget = nullptr;
  m_rectRotated = {};
}

bool cdxCRot90DC::Setup(HDC target, const Rect& rect, int angleDegrees, bool copyTarget) {
  // Refuse clears m_pTarget, so IsUsable is false and later CopyFromTarget and FlushToTarget calls
  // return without drawing.
  if (target == nullptr || GetDeviceCaps(target, TECHNOLOGY) == DT_RASPRINTER) {
    Refuse();
    return false;
  }
  RECT clipBox;
  GetClipBox(target, &clipBox);
  Rect clipped = Intersect(rect, FromRECT(clipBox));
  if (clipped.IsEmpty()) {
    Refuse();
    return false;
  }
  m_pTarget = target;
  m_nIndex = RotationIndex(angleDegrees);
  m_rectRequested = rect;
  m_rectClipped = clipped;
  m_rectRotated = RotateRect(rect, m_nIndex);
  m_rectRotatedClip = RotateRect(clipped, m_nIndex);
  m_bFinished = false;
  // The memory context is made only once and reused by later Setup calls; its original colours,
  // mode, font and bitmap are saved only here, so ReleaseSurface restores the state the context
  // was created with.
  if (m_hDC == nullptr) {
    m_hDC = CreateCompatibleDC(target);
    if (m_hDC == nullptr) {
      Refuse();
      m_bFinished = true;
      return false;
    }
    m_savedBkColor = GetBkColor(m_hDC);
    m_savedBkMode = GetBkMode(m_hDC);
    m_savedTextColor = GetTextColor(m_hDC);
    m_savedFont = GetCurrentObject(m_hDC, OBJ_FONT);
    m_savedBitmap = GetCurrentObject(m_hDC, OBJ_BITMAP);
  }
  SetBkColor(m_hDC, GetBkColor(target));
  SetBkMode(m_hDC, GetBkMode(target));
  SetTextColor(m_hDC, GetTextColor(target));
  SelectObject(m_hDC, GetCurrentObject(target, OBJ_FONT));

  int width = m_rectRotatedClip.Width();
  int height = m_rectRotatedClip.Height();
  // The bitmap only grows: a smaller later request reuses the larger one, and a bigger one
  // replaces it after the original bitmap is selected back, since GDI does not delete a bitmap
  // that is still selected into a context.
  if (m_bitmap == nullptr || m_cxBitmap < width || m_cyBitmap < height) {
    if (m_bitmap != nullptr) {
      SelectObject(m_hDC, m_savedBitmap);
      DeleteObject(m_bitmap);
    }
    m_bitmap = CreateCompatibleBitmap(target, width, height);
    m_cxBitmap = width;
    m_cyBitmap = height;
  }
  SetMapMode(m_hDC, MM_TEXT);
  // With the origin at the turned clip's corner, drawing at (m_rectRotatedClip.left,
  // m_rectRotatedClip.top) lands on the bitmap's pixel (0, 0).
  SetWindowOrgEx(m_hDC, m_rectRotatedClip.left, m_rectRotatedClip.top, nullptr);
  RECT bounds = ToRECT(m_rectRotatedClip);
  SetBoundsRect(m_hDC, &bounds, DCB_RESET);
  SelectObject(m_hDC, m_bitmap);
  if (copyTarget) CopyFromTarget(m_rectClipped.Inflated(1));
  return true;
}

void cdxCRot90DC::CopyFromTarget(const Rect& q) {
  if (m_pTarget == nullptr || q.IsEmpty()) return;
  if (m_nIndex == 0) {
    BitBlt(m_hDC, q.left, q.top, q.Width(), q.Height(), m_pTarget, q.left, q.top, SRCCOPY);
    return;
  }
  POINT points[3];
  TurnedCorners(q, m_nIndex, points);
  PlgBlt(m_hDC, points, m_pTarget, q.left, q.top, q.Width(), q.Height(), nullptr, 0, 0);
}

bool cdxCRot90DC::FlushToTarget() {
  if (m_pTarget == nullptr) return false;
  if (!m_bFinished) {
    m_bFinished = true;
    const Rect& r = m_rectRotatedClip;
    if (m_nIndex == 0) {
      BitBlt(m_pTarget, r.left, r.top, r.Width(), r.Height(), m_hDC, r.left, r.top, SRCCOPY);
    } else {
      POINT points[3];
      // Copying back turns the corners by 4 - m_nIndex rather than m_nIndex, the opposite
      // direction from CopyFromTarget.
      TurnedCorners(r, 4 - m_nIndex, points);
      PlgBlt(m_pTarget, points, m_hDC, r.left, r.top, r.Width(), r.Height(), nullptr, 0, 0);
    }
  }
  return true;
}

void cdxCRot90DC::ReleaseSurface() {
  m_pTarget = nullptr;
  if (m_hDC == nullptr) return;
  SetBkColor(m_hDC, m_savedBkColor);
  SetBkMode(m_hDC, m_savedBkMode);
  SetTextColor(m_hDC, m_savedTextColor);
  SelectObject(m_hDC, m_savedFont);
  SelectObject(m_hDC, m_savedBitmap);
  if (m_bitmap != nullptr) DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  DeleteDC(m_hDC);
  m_hDC = nullptr;
}

}  // namespace orvel::ui
