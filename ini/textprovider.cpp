/*
 * Keeps the one installed provider in a file-local pointer that it does not own.
 */
#include "ini/textprovider.h"

namespace {
TTextProvider* installedProvider = nullptr;
}

TTextProvider* textProvider() { return installedProvider; }

void setTextProvider(TTextProvider* provider) { installedProvider = provider; }
