// Validates a product's configuration against its payload: what `orvel
// check` reports and what `orvel build` insists on before it packs anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/orvel/check_report.h"
#include "tools/orvel/product.h"

namespace orvel {

// Every entry a setup of the product carries, each name once, in byte order
// of the names: "Orvel.ini", the catalogues, "logo.bmp" and the file
// records' entries.
struct ProductPlan {
  std::vector<PayloadItem> items;
};

CheckReport CheckProduct(const Product& product, ProductPlan& plan);

// The parts of CheckProduct, each adding its findings.
void CheckConfiguration(const Product& product, const std::string& text, CheckReport& report,
                        std::vector<PayloadItem>& items);
void CheckCatalogues(const Product& product, CheckReport& report, std::vector<PayloadItem>& items);
void CheckLogo(const Product& product, CheckReport& report, std::vector<PayloadItem>& items);

// Empty when the bytes are a picture the setup's logo view can load (a
// Windows bitmap, JPEG or GIF), else why not.
std::string PictureProblem(std::string_view bytes);

// Findings about bytes a Windows code page cannot show: text that looks like
// UTF-8, or bytes the code page leaves undefined. Empty when the text fits.
std::string CodePageProblem(std::string_view text, int codePage);

// The Windows ANSI code page of a language identifier (0x419 -> 1251).
int CodePageOfLanguage(unsigned languageId);

}  // namespace orvel
