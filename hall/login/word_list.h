// The words a nickname must not contain, from `CharList.luac`.
#pragma once

#include <string>
#include <string_view>

// True when the nickname contains a word of the pack's `CHARLIST` (exact, case-sensitive). A missing pack or
// entry forbids nothing; an empty word forbids everything.
bool HasSensitiveWord(const std::u16string& packPath, std::u16string_view nickname);
