// The framework's application object: Run prepares the common controls,
// calls InitInstance once and, only when it returns true, runs a message loop
// until the program posts its quit message. A program whose only window is
// a modal dialog runs the dialog inside InitInstance and returns false.
#pragma once

namespace orvel::win32 {

class Application {
 public:
  virtual ~Application() = default;
  // Returns the process's exit status: ExitInstance's value.
  int Run();

 protected:
  Application() = default;
  virtual bool InitInstance() = 0;
  // Called after InitInstance (and the message loop, if any).
  virtual int ExitInstance() { return 0; }
};

}  // namespace orvel::win32
