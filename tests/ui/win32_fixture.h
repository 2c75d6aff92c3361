// Helpers of the widgets' tests on the real system: a 32-bit bitmap in a
// memory context whose pixels can be read, and a hidden parent window that
// holds controls, reflects owner-draw requests and records commands.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/pixel_canvas.h"
#include "ui/win32/subclassed_window.h"

namespace orvel::ui::testing {

// Owns a memory device context with a top-down 32-bit DIB section selected into it, so GDI drawing
// on dc() can be read back pixel by pixel through bits_.
class Bitmap32 {
 public:
  Bitmap32(int width, int height, COLORREF fill) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, so bits_[y * width + x] in At is the pixel at (x,
    // y) as drawn.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<std::uint32_t*>(bits);
    // The previous bitmap is kept so the destructor can select it back before deleting bitmap_,
    // which cannot be deleted while still selected.
    old_ = SelectObject(dc_, bitmap_);
    Fill({0, 0, width, height}, fill);
  }
  ~Bitmap32() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // Copying is deleted because two copies would both free the same context and bitmap.
  Bitmap32(const Bitmap32&) = delete;
  Bitmap32& operator=(const Bitmap32&) = delete;

  HDC dc() const { return dc_; }
  void Fill(RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  COLORREF At(int x, int y) const {
    // Pending GDI drawing is flushed so the bits read below include it.
    GdiFlush();
    std::uint32_t p = bits_[static_cast<std::size_t>(y) * width_ + x];
    // The DIB pixel holds blue in its low byte and red in bits 16 to 23; the top byte is ignored
    // and the channels are repacked into COLORREF order.
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
  }
  PixelCanvas ToCanvas() const {
    PixelCanvas canvas(width_, height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) canvas.Set(x, y, At(x, y));
    return canvas;
  }
  // How many pixels of the rectangle have the colour.
  int Count(RECT r, COLORREF colour) const {
    int n = 0;
    // The rectangle is half-open: right and bottom are excluded. At does no bounds check, so the
    // rectangle must lie inside the bitmap.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) == colour;
    return n;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  std::uint32_t* bits_ = nullptr;
};

// A hidden top-level window for controls.
class TestParent {
 public:
  TestParent() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrvelWidgetTestParent";
    RegisterClassA(&wc);  // a second registration fails harmlessly
    window_ = CreateWindowA("OrvelWidgetTestParent", "widgets", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                            400, nullptr, nullptr, wc.hInstance, nullptr);
    // Messages sent during CreateWindowA arrive before this pointer is stored, so Proc finds null
    // in the user data then and must check for it.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TestParent() { DestroyWindow(window_); }
  TestParent(const TestParent&) = delete;
  TestParent& operator=(const TestParent&) = delete;

  HWND window() const { return window_; }
  HWND AddControl(const char* windowClass, const char* text, DWORD style, int id, int width,
                  int height) {
    HWND control = CreateWindowA(windowClass, text, WS_CHILD | style, 0, 0, width, height,
                                 window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleA(nullptr), nullptr);
    // Each control gets the stock GUI font, so text measured with DEFAULT_GUI_FONT in the tests
    // matches what the control draws.
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    return control;
  }
  // The commands received so far, as (identifier, notification) pairs.
  std::vector<std::pair<int, int>> commands;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TestParent*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // An owner-draw request handled by the subclassed control returns TRUE; any other goes on to
    // the default procedure.
    if (message == WM_DRAWITEM && SubclassedWindow::ReflectDrawItem(lParam)) return TRUE;
    if (message == WM_COMMAND && self != nullptr) {
      // The low word of wParam is the control's identifier and the high word its notification
      // code.
      self->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  HWND window_;
};

// Handles the messages waiting in this thread's queue.
inline void PumpMessages() {
  MSG msg;
  // PeekMessageA does not wait, so the loop ends as soon as the queue is empty; messages posted
  // later stay queued.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace orvel::ui::testing
