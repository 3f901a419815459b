// The platform layer against the libraries doing the same work directly: code-page conversion against a bare
// iconv call on an open descriptor, UTF-8 against iconv, settings reads against GLib's key files, 8-bit
// formatting against snprintf.
#include <glib.h>
#include <iconv.h>

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/format.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "ratio_main.h"

namespace {

// Mixed Chinese and ASCII text in CP936, about `size` bytes.
std::string AnsiText(std::size_t size) {
  // Whole pieces of 16 bytes are added, so no two-byte character is ever cut. A size of 64 takes 4
  // pieces and 4096 takes 256; each piece is 12 characters.
  std::string text;
  while (text.size() < size) text += "\xD6\xD0\xCE\xC4 text \xB2\xE2\xCA\xD4, ";
  return text;
}

std::u16string Converted(iconv_t descriptor, std::string_view input) {
  // No character of CP936 gives more UTF-16 units than it has bytes, so the input's length is
  // always enough, here with one unit to spare.
  std::u16string output(input.size() + 1, u'\0');
  char* in = const_cast<char*>(input.data());
  char* out = reinterpret_cast<char*>(output.data());
  std::size_t inLeft = input.size(), outLeft = output.size() * 2;
  // The call without buffers puts the descriptor back in its initial state, since the same one
  // serves every iteration.
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  iconv(descriptor, &in, &inLeft, &out, &outLeft);
  // outLeft counts bytes, hence the halving. For 64 input bytes there is room for 65 units, or 130
  // bytes; 48 units take 96, 34 are left, and 65 - 17 = 48.
  output.resize(output.size() - outLeft / 2);
  return output;
}

void BM_AnsiToWide(benchmark::State& state) {
  std::string text = AnsiText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::AnsiToWide(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnsiToWide)->Arg(64)->Arg(4096);

void BM_IconvAnsiToWide(benchmark::State& state) {
  std::string text = AnsiText(static_cast<std::size_t>(state.range(0)));
  // Opened once outside the loop, so the anchor pays for the conversion and its output string but
  // not for iconv_open.
  iconv_t descriptor = iconv_open("UTF-16LE", "CP936");
  for (auto _ : state) benchmark::DoNotOptimize(Converted(descriptor, text));
  iconv_close(descriptor);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IconvAnsiToWide)->Arg(64)->Arg(4096);

void BM_WideToUtf8(benchmark::State& state) {
  // The wide text is made before the loop, so only the way back to UTF-8 is timed.
  std::u16string wide = platform::AnsiToWide(AnsiText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(platform::WideToUtf8(wide));
}
BENCHMARK(BM_WideToUtf8)->Arg(4096);

void BM_IconvWideToUtf8(benchmark::State& state) {
  std::u16string wide = platform::AnsiToWide(AnsiText(static_cast<std::size_t>(state.range(0))));
  // Naming the byte order keeps iconv from looking for a byte order mark; it matches char16_t on a
  // little-endian machine.
  iconv_t descriptor = iconv_open("UTF-8", "UTF-16LE");
  std::string_view bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  for (auto _ : state) {
    // Four bytes per UTF-16 unit, where UTF-8 needs at most three. The 4096-byte text is 3072
    // units, so 12288 bytes are reserved and 5120 remain after the resize.
    std::string output(bytes.size() * 2, '\0');
    char* in = const_cast<char*>(bytes.data());
    char* out = output.data();
    std::size_t inLeft = bytes.size(), outLeft = output.size();
    iconv(descriptor, &in, &inLeft, &out, &outLeft);
    output.resize(output.size() - outLeft);
    benchmark::DoNotOptimize(output);
  }
  iconv_close(descriptor);
}
BENCHMARK(BM_IconvWideToUtf8)->Arg(4096);

// A settings file of 20 sections of 10 keys; the key read is in the last section.
class SettingsFile {
 public:
  // Each benchmark function makes its own folder and removes it on return. The stream closes at
  // the end of the constructor, so the file is complete before the first read.
  SettingsFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    path_ = folder_ / "vercli.ini";
    // Binary mode writes the "\r\n" line ends exactly as given.
    std::ofstream out(path_, std::ios::binary);
    for (int section = 0; section < 20; ++section) {
      out << "[section" << section << "]\r\n";
      for (int key = 0; key < 10; ++key) out << "key" << key << "=value " << section << "." << key << "\r\n";
    }
  }
  ~SettingsFile() { std::filesystem::remove_all(folder_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

void BM_ProfileRead(benchmark::State& state) {
  SettingsFile file;
  for (auto _ : state) {
    // This key is the last of 200, so a search from the top passes all the others first.
    benchmark::DoNotOptimize(platform::ProfileReadString(file.path(), "section19", "key9", "", 200));
  }
}
BENCHMARK(BM_ProfileRead);

void BM_GKeyFileRead(benchmark::State& state) {
  SettingsFile file;
  for (auto _ : state) {
    // Each turn parses the whole file into a new key file and then looks up one value, as a
    // program without a cache would.
    GKeyFile* keys = g_key_file_new();
    g_key_file_load_from_file(keys, file.path().c_str(), G_KEY_FILE_NONE, nullptr);
    gchar* value = g_key_file_get_string(keys, "section19", "key9", nullptr);
    benchmark::DoNotOptimize(value);
    // GLib returns a newly allocated copy of the value, which the caller frees apart from the key
    // file.
    g_free(value);
    g_key_file_free(keys);
  }
}
BENCHMARK(BM_GKeyFileRead);

void BM_FormatA(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(FormatA("%s:%d %08x %.2f", "host.example", 8000, 0xBEEF, 3.14159));
}
BENCHMARK(BM_FormatA);

void BM_Snprintf(benchmark::State& state) {
  for (auto _ : state) {
    char buffer[4096];
    int length =
        std::snprintf(buffer, sizeof buffer, "%s:%d %08x %.2f", "host.example", 8000, 0xBEEF, 3.14159);
    // The copy into a string belongs to the timed work. The text is "host.example:8000 0000beef
    // 3.14", 31 characters, far below the buffer's size.
    benchmark::DoNotOptimize(std::string(buffer, static_cast<std::size_t>(length)));
  }
}
BENCHMARK(BM_Snprintf);

}  // namespace

int main(int argc, char** argv) {
  // A benchmark with an argument is registered with it in its name, as in "BM_AnsiToWide/4096", so
  // these names must follow the Arg lists above.
  return vxbench::RunWithRatios(argc, argv,
                                {{"BM_AnsiToWide/4096", "BM_IconvAnsiToWide/4096", 0.8},
                                 {"BM_AnsiToWide/64", "BM_IconvAnsiToWide/64", 0.5},
                                 {"BM_WideToUtf8/4096", "BM_IconvWideToUtf8/4096", 1.0},
                                 {"BM_ProfileRead", "BM_GKeyFileRead", 1.0},
                                 {"BM_FormatA", "BM_Snprintf", 0.3}});
}
