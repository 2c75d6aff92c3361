/*
 * Loads the theme library once, through a static instance, and looks up each theme function by
 * name with GetProcAddress on every call. When the library or the export is missing, a local
 * function of the same signature answers instead: not themed, no theme handle, or kThemeFailure.
 * Callers can therefore call unconditionally and take their failure path.
 */
#include "ui/win32/theme_library.h"

#include "platform/win32/system_libraries.h"

namespace orvel::ui {

namespace {

using IsAppThemedFn = BOOL(WINAPI*)();
using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);
using DrawThemeParentBackgroundFn = HRESULT(WINAPI*)(HWND, HDC, RECT*);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);

BOOL WINAPI NoAppThemed() { return FALSE; }
HTHEME WINAPI NoThemeData(HWND, LPCWSTR) { return nullptr; }
HRESULT WINAPI NoCloseThemeData(HTHEME) { return kThemeFailure; }
HRESULT WINAPI NoParentBackground(HWND, HDC, RECT*) { return kThemeFailure; }
HRESULT WINAPI NoThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) {
  return kThemeFailure;
}

// Function pointers of different types convert through FARPROC, as
// GetProcAddress hands them out.
template <typename To, typename From>
To Cast(From f) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

// Static objects of this unit: the instance lives from static initialisation
// to the end of the process.
CThemeLibrary theThemeLibrary;

}  // namespace

CThemeLibrary::CThemeLibrary(const char* libraryName) : m_hThemeDll(win32::LoadSystemLibrary(libraryName)) {}

CThemeLibrary::~CThemeLibrary() {
  // FreeLibrary pairs with the load in the constructor; nulling the handle makes any later lookup
  // return its fallback.
  if (m_hThemeDll != nullptr) FreeLibrary(m_hThemeDll);
  m_hThemeDll = nullptr;
}

FARPROC CThemeLibrary::GetThemeProc(const char* name, FARPROC fallback) {
  // Without the library every lookup yields the fallback, so for example IsAppThemed answers
  // FALSE.
  if (m_hThemeDll == nullptr) return fallback;
  FARPROC proc = GetProcAddress(m_hThemeDll, name);
  return proc != nullptr ? proc : fallback;
}

BOOL CThemeLibrary::IsAppThemed() {
  // The returned pointer is cast to the exact signature before it is called; the lookup is
  // repeated on each call.
  return Cast<IsAppThemedFn>(GetThemeProc("IsAppThemed", Cast<FARPROC>(&NoAppThemed)))();
}

HTHEME CThemeLibrary::OpenThemeData(HWND window, LPCWSTR classList) {
  return Cast<OpenThemeDataFn>(GetThemeProc("OpenThemeData", Cast<FARPROC>(&NoThemeData)))(
      window, classList);
}

HRESULT CThemeLibrary::CloseThemeData(HTHEME theme) {
  return Cast<CloseThemeDataFn>(
      GetThemeProc("CloseThemeData", Cast<FARPROC>(&NoCloseThemeData)))(theme);
}

HRESULT CThemeLibrary::DrawThemeParentBackground(HWND window, HDC dc, RECT* rect) {
  return Cast<DrawThemeParentBackgroundFn>(GetThemeProc(
      "DrawThemeParentBackground", Cast<FARPROC>(&NoParentBackground)))(window, dc, rect);
}

HRESULT CThemeLibrary::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state,
                                           const RECT* rect, const RECT* clip) {
  return Cast<DrawThemeBackgroundFn>(GetThemeProc(
      "DrawThemeBackground", Cast<FARPROC>(&NoThemeBackground)))(theme, dc, part, state, rect,
                                                                  clip);
}

// Every caller shares the one instance created during static initialisation.
CThemeLibrary& ThemeLibrary() { return theThemeLibrary; }

}  // namespace orvel::ui
