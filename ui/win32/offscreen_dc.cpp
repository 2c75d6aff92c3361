/*
 * Collects a paint in a memory bitmap the size of the area and blits it back to the target at
 * destruction. Raster printers and failed allocations draw straight into the target instead;
 * m_bMemDC then stays false, and the destructor copies and frees nothing.
 */
#include "ui/win32/offscreen_dc.h"

namespace orvel::ui {

COffscreenDC::COffscreenDC(HDC target, const RECT* area, bool copyBackground) : m_pDC(target) {
  m_bMemDC = GetDeviceCaps(target, TECHNOLOGY) != DT_RASPRINTER;
  if (!m_bMemDC) {
    m_hDC = target;
    return;
  }
  if (area != nullptr) {
    m_rect = *area;
  } else {
    GetClipBox(target, &m_rect);
  }
  m_hDC = CreateCompatibleDC(target);
  m_bitmap = CreateCompatibleBitmap(target, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
  if (m_hDC == nullptr || m_bitmap == nullptr) {
    // No memory for the surface: draw straight into the target instead.
    if (m_hDC) DeleteDC(m_hDC);
    if (m_bitmap) DeleteObject(m_bitmap);
    m_hDC = target;
    m_bitmap = nullptr;
    m_bMemDC = false;
    return;
  }
  m_oldBitmap = SelectObject(m_hDC, m_bitmap);
  // Moving the window origin to the area's corner lets callers keep the target's coordinates: a
  // point at (area.left, area.top) lands on the bitmap's pixel (0, 0).
  SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);
  if (copyBackground) {
    BitBlt(m_hDC, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
           target, m_rect.left, m_rect.top, SRCCOPY);
  }
}

COffscreenDC::~COffscreenDC() {
  if (!m_bMemDC) return;
  BitBlt(m_pDC, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
         m_hDC, m_rect.left, m_rect.top, SRCCOPY);
  SelectObject(m_hDC, m_oldBitmap);
  DeleteObject(m_bitmap);
  DeleteDC(m_hDC);
}

}  // namespace orvel::ui
