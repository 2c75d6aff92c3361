// The optional, process-wide source of texts named by "#include" lines (and
// asked again by TIniFile::Reload).
//
// The setup program installs none, so its includes are skipped; the orvel tool
// installs one that reads files from disk. TIniFile only asks; where the text
// comes from is the provider's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A text handed out by a provider, with the name under which it was found.
// The origin is passed back as `includer` for the "#include" lines inside
// that text, so a provider can resolve names relative to the including file.
struct TProvidedText {
  std::string text;
  std::string origin;
};

class TTextProvider {
 public:
  virtual ~TTextProvider() = default;

  // The text named `name`, asked for by a text that came from `includer`
  // (the name given to TIniFile::LoadFile, the origin of an included text,
  // or empty for a text handed straight to Parse). Nothing when there is no
  // such text. `name` is never empty. Text after a zero byte is ignored.
  virtual std::optional<TProvidedText> LoadText(std::string_view name,
                                                std::string_view includer) = 0;
};

// The installed provider, or null (the default). The provider is not owned;
// it must outlive every TIniFile operation that runs while it is installed.
TTextProvider* textProvider();
void setTextProvider(TTextProvider* provider);
