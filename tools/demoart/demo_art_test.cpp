// The demo's art decodes with the toolkit's image loader the way the dialogs, the updater and the engine read
// it: the skins are BMPs whose corners carry the key colour, button strips hold four cells, sounds are whole.
#include "tools/demoart/demo_art.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/little_endian.h"

namespace {

// A width of 0 means the bytes did not decode. At() does not check its position, so the tests
// confirm the size first.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, alpha below 128 read as the key colour
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  Decoded image;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // The close is part of the decoding: it tells the loader that no more data follows, and a
  // truncated picture may fail only here.
  if (gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The pixbuf belongs to the loader; its pixels have to be copied before the loader is
    // released, and it needs no unref of its own.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        // Only pictures with an alpha channel can be clear here. A BMP skin has three channels and
        // already carries the key colour in its pixels.
        const bool clear = channels == 4 && p[3] < 128;
        image.rgb.push_back(clear ? 0xFF00FF : std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
      }
    }
  } else {
    // A loader has to be closed before its last reference goes, also after a failed write.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return image;
}

// Draws the whole set anew on each call. The temporary vector lives until the loop ends, so the
// bytes can be moved out of it.
std::map<std::string, std::vector<std::uint8_t>> Art() {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (demoart::ArtFile& file : demoart::MakeDemoArt()) files[file.path] = std::move(file.bytes);
  return files;
}

constexpr std::uint32_t kKey = 0xFF00FF;

TEST(DemoArtTest, SkinsAreBmpsWithKeyedCornersAndOpaqueFaces) {
  const auto art = Art();
  struct Skin {
    const char* path;
    int width, height;
    int cells;  // 1 for a picture, 4 for a button strip
    bool roundedCorners;
  };
  const Skin skins[] = {
      {"res/login/login_bg.bmp", 550, 340, 1, true},    {"res/login/btn_login.bmp", 420, 34, 4, true},
      {"res/login/btn_register.bmp", 420, 34, 4, true}, {"res/login/btn_min.bmp", 96, 22, 4, true},
      {"res/login/btn_close.bmp", 96, 22, 4, true},     {"res/reg/reg_bg.bmp", 460, 470, 1, true},
      {"res/reg/btn_ok.bmp", 384, 32, 4, true},         {"res/box/box_bg.bmp", 320, 180, 1, true},
      {"res/box/btn_cancel.bmp", 320, 28, 4, true},     {"res/Image/img_updatebk.bmp", 550, 286, 1, false},
      {"res/Image/Loading.bmp", 500, 12, 1, false},
  };
  for (const Skin& skin : skins) {
    ASSERT_TRUE(art.contains(skin.path)) << skin.path;
    const std::vector<std::uint8_t>& bytes = art.at(skin.path);
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(platform::ReadU16(&bytes[28]), 24) << skin.path << ": 24 bits, no alpha to lose";
    const Decoded image = Decode(bytes);
    // Stops the test on a wrong size, as the samples below would otherwise read outside the
    // pixels.
    ASSERT_EQ(image.width, skin.width) << skin.path;
    ASSERT_EQ(image.height, skin.height) << skin.path;
    const int cell = skin.width / skin.cells;
    for (int c = 0; c < skin.cells; ++c) {
      const int left = c * cell;
      EXPECT_NE(image.At(left + cell / 2, skin.height / 2), kKey) << skin.path << " cell " << c << " face";
      // Looks at two opposite corners of each cell: for cell 1 of the login button, (105, 0) and
      // (209, 33).
      for (const auto& [x, y] : {std::pair{left, 0}, std::pair{left + cell - 1, skin.height - 1}}) {
        // Checks both ways: rounded skins must have the key colour in the corner, and square ones
        // must not.
        EXPECT_EQ(image.At(x, y) == kKey, skin.roundedCorners) << skin.path << " corner " << x << "," << y;
      }
    }
  }
  // Each state of a button looks different from the others: hover, pushed and disabled can be told apart.
  const Decoded login = Decode(art.at("res/login/btn_login.bmp"));
  for (int a = 0; a < 4; ++a) {
    // Compares all six pairs at the same spot of each cell, left of the centred label. The row is
    // the same, so the vertical gradient cannot account for a difference.
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(login.At(a * 105 + 8, 20), login.At(b * 105 + 8, 20)) << a << b;
  }
}

TEST(DemoArtTest, SoundsAndTheParticleRecordHaveTheirFormats) {
  const auto art = Art();
  for (const char* path : {"sound/bgm.wav", "sound/click.wav"}) {
    const std::vector<std::uint8_t>& wav = art.at(path);
    ASSERT_GT(wav.size(), 44u) << path;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // Both size fields have to agree with the real length, less the 8 and 44 bytes they leave out.
    EXPECT_EQ(platform::ReadU32(&wav[4]), wav.size() - 8) << path;
    EXPECT_EQ(platform::ReadU32(&wav[40]), wav.size() - 44) << path;
    EXPECT_EQ(platform::ReadU16(&wav[22]), 1) << path << ": mono";
    bool audible = false;
    // Silence is all zeros, so a single sample that is not 0 is enough.
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) audible |= platform::ReadU16(&wav[i]) != 0;
    EXPECT_TRUE(audible) << path;
  }
  // Three seconds of 16-bit samples are 132300 bytes; the tune's 16 beats give 176384 and the
  // header.
  EXPECT_GT(art.at("sound/bgm.wav").size(), 22050u * 2 * 3) << "a tune of a few seconds";
  EXPECT_EQ(art.at("hall/Image/spark.psi").size(), 128u);
  for (const char* path :
       {"hall/Image/lobby_bg.png", "hall/Image/spark.png", "pictures/head1.png", "icon/vxclient.png"}) {
    // Decode leaves the width at 0 on failure, so this shows that the picture could be read.
    EXPECT_GT(Decode(art.at(path)).width, 0) << path;
  }
}

}  // namespace
