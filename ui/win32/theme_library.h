// CThemeLibrary: the platform's visual-theme library, bound at run time.
//
// The library is loaded by name once; each of the five theme functions is
// looked up by name on every call, and when the library or the function is
// missing a built-in replacement answers "no theme" or failure. So the same
// program runs with and without visual themes and draws its own button
// faces on the latter.
#pragma once

#include <windows.h>
#include <uxtheme.h>

namespace orvel::ui {

// What the replacements of the status-returning functions answer: the
// platform's unspecified failure.
inline constexpr HRESULT kThemeFailure = static_cast<HRESULT>(0x80004005L);

class CThemeLibrary {
 public:
  // Loads "UxTheme.dll" from the system folder (never from the program's
  // own); libraryName names another system library (for tests).
  explicit CThemeLibrary(const char* libraryName = "UxTheme.dll");
  virtual ~CThemeLibrary();
  CThemeLibrary(const CThemeLibrary&) = delete;
  CThemeLibrary& operator=(const CThemeLibrary&) = delete;

  bool IsLoaded() const { return m_hThemeDll != nullptr; }

  BOOL IsAppThemed();
  HTHEME OpenThemeData(HWND window, LPCWSTR classList);
  HRESULT CloseThemeData(HTHEME theme);
  HRESULT DrawThemeParentBackground(HWND window, HDC dc, RECT* rect);
  HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                              const RECT* clip);

  // The library's function of that name, or the fallback when the library
  // or the function is missing.
  FARPROC GetThemeProc(const char* name, FARPROC fallback);

 private:
  HMODULE m_hThemeDll;
};

// The process-wide instance, made while static objects are initialised and
// released when they are torn down.
CThemeLibrary& ThemeLibrary();

}  // namespace orvel::ui
