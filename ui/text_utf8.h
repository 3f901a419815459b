// UTF-16 to UTF-8 and back at the toolkit boundary; invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace ui {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace ui
