/*
 * Checks the particle systems at three levels: a single system stepped by hand, the parser of the
 * 128-byte description, and the manager on a real engine with files in a temporary folder. The
 * system tests start from settings without random ranges, fire, step in frames of 0.04 s and look
 * at the live particles. The manager tests write their own description and bitmap files, then
 * check drawn pixels or which ids still exist. Many comparisons are exact float equality, so they
 * also pin the order of the arithmetic.
 */
#include "hall/media/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

// 25 frames a second: an amount of 25 gives one birth a frame, 250 gives ten.
constexpr float kStep = 0.04f;

// Settings whose ranges are single values, so every draw but the birth place is known.
ParticleInfo FixedInfo() {
  // Spread and the size, spin, colour and alpha variations are left at their default of 0, which
  // keeps them out of the draws.
  ParticleInfo info;
  info.amount = 10;
  info.lifetime = -1.0f;
  // Longer than the longest run on these settings, 2000 frames or 80 s, so no particle dies unless
  // a test shortens its life.
  info.particleLifeMin = info.particleLifeMax = 100.0f;
  info.direction = 0.3f;
  info.speedMin = info.speedMax = 50.0f;
  info.gravityMin = info.gravityMax = 9.5f;
  info.radialAccelMin = info.radialAccelMax = 3.25f;
  info.tangentialAccelMin = info.tangentialAccelMax = -7.75f;
  info.sizeStart = 1.0f;
  info.sizeEnd = 0.1f;
  info.spinStart = 0.5f;
  info.spinEnd = 2.0f;
  info.startColor = {1.0f, 0.5f, 0.25f, 1.0f};
  info.endColor = {0.0f, 0.25f, 1.0f, 0.0f};
  return info;
}

TEST(ParticleSystemTest, EmitsAmountTimesTimeWithinOneParticle) {
  for (const std::int32_t amount : {10, 7, 33, 49}) {
    ParticleInfo info = FixedInfo();
    info.amount = amount;
    CVXParticleSystem system(info);
    system.FireAt(100, 100);
    std::size_t previous = 0;
    std::vector<int> framesBetweenBirths;
    int sinceBirth = 0;
    // 250 frames are 10 s; the largest amount, 49, comes to 490 particles and so stays below the
    // limit of 500.
    for (int frame = 1; frame <= 250; ++frame) {
      system.Update(kStep);
      const double expected = amount * frame * 0.04;
      const double alive = static_cast<double>(system.LiveParticles().size());
      ASSERT_LE(std::fabs(alive - expected), 1.0) << "amount " << amount << " frame " << frame;
      ++sinceBirth;
      if (system.LiveParticles().size() != previous) {
        framesBetweenBirths.push_back(sinceBirth);
        sinceBirth = 0;
      }
      previous = system.LiveParticles().size();
    }
    // At 49 a second nearly two particles are born in each frame, so gaps between births are only
    // telling at 10. The loop starts at 1 because entry 0 is the wait from firing to the first
    // birth.
    if (amount == 10) {
      // One birth every 2.5 frames: every second or third frame.
      for (std::size_t i = 1; i < framesBetweenBirths.size(); ++i) {
        EXPECT_TRUE(framesBetweenBirths[i] == 2 || framesBetweenBirths[i] == 3) << i;
      }
    }
  }
}

// 24 steps make about 0.96 s, still short of the lifetime; the 25th brings the age to the second
// and stops the system before emission.
TEST(ParticleSystemTest, ALifetimeOfOneSecondEndsInTheTwentyFifthFrameWithoutEmittingInIt) {
  ParticleInfo info = FixedInfo();
  info.amount = 100;
  info.lifetime = 1.0f;
  CVXParticleSystem system(info);
  system.Fire();
  for (int frame = 1; frame <= 24; ++frame) {
    system.Update(kStep);
    ASSERT_GE(system.age(), 0) << frame;
  }
  const std::size_t before = system.LiveParticles().size();
  system.Update(kStep);
  EXPECT_EQ(system.age(), CVXParticleSystem::kStopped);
  EXPECT_EQ(system.LiveParticles().size(), before) << "nothing is born in the frame that stops it";

  ParticleInfo endless = FixedInfo();
  CVXParticleSystem forever(endless);
  forever.Fire();
  // The age of an endless system has to stay exactly -1; adding dt to it would turn it into an
  // ordinary age.
  for (int frame = 0; frame < 2000; ++frame) forever.Update(kStep);
  EXPECT_EQ(forever.age(), CVXParticleSystem::kEndless);
}

TEST(ParticleSystemTest, FiveHundredLiveParticlesAtMostWhileTheResidueIsStillConsumed) {
  ParticleInfo info = FixedInfo();
  info.amount = 12510;  // 500.4 a frame
  CVXParticleSystem system(info);
  system.Fire();
  for (int frame = 0; frame < 10; ++frame) {
    // The first frame fills all 500 slots and leaves about 0.4. Later frames find no free slot,
    // yet the whole part of the residue is still taken off; otherwise it would grow by about 500 a
    // frame and burst out later.
    system.Update(kStep);
    ASSERT_EQ(system.LiveParticles().size(), 500u);
    ASSERT_LT(system.emissionResidue(), 1.0f) << "the residue does not pile up while full";
  }

  // Particles of a short life die together; new ones are born only once slots are free.
  info.particleLifeMin = info.particleLifeMax = 0.1f;
  // The first system holds its own copy of the settings, so changing info affects this one alone.
  CVXParticleSystem shortLived(info);
  shortLived.Fire();
  for (int frame = 0; frame < 3; ++frame) shortLived.Update(kStep);
  EXPECT_EQ(shortLived.LiveParticles().size(), 500u);
  shortLived.Update(kStep);  // age 0.12: every particle dies, 500 are born
  EXPECT_EQ(shortLived.LiveParticles().size(), 500u);
  // Age 0 shows that these are all new particles, and that emission comes after the ageing step,
  // as a newborn is not aged in its first frame.
  for (const Particle& p : shortLived.LiveParticles()) EXPECT_EQ(p.age, 0.0f);
}

// The flight of a particle is float arithmetic in a fixed order: the same steps done here in float give the
// same bits, where double arithmetic would drift away from them.
TEST(ParticleSystemTest, FlightMatchesAFloatReference) {
  ParticleInfo info = FixedInfo();
  info.amount = 25;  // one particle in the first frame
  CVXParticleSystem system(info);
  system.FireAt(200, 150);
  system.Update(kStep);
  ASSERT_EQ(system.LiveParticles().size(), 1u);
  // A copy taken at birth, because the birth place is random and can only be read back.
  Particle expected = system.LiveParticles()[0];

  // Direction 0 is straight up while y grows downwards, hence the quarter turn: an angle of -pi/2
  // gives the vector (0, -1).
  const float angle = info.direction - 1.5707964f;
  EXPECT_EQ(expected.velocity.x, std::cos(angle) * 50.0f);
  EXPECT_EQ(expected.velocity.y, std::sin(angle) * 50.0f);
  EXPECT_EQ(expected.size, 1.0f);
  EXPECT_EQ(expected.sizeDelta, (0.1f - 1.0f) / 100.0f);
  // The colour change is multiplied by the reciprocal of the life, whereas the size change above
  // is divided by it. The two can round differently, so each has to mirror the system's own form.
  EXPECT_EQ(expected.colorDelta.b, (1.0f - 0.25f) * (1 / 100.0f));

  // At 25 a second every further frame would otherwise add a particle.
  system.Stop();  // no more births; the one particle flies on
  for (int frame = 0; frame < 40; ++frame) {
    system.Update(kStep);
    // The direction away from the emitter is taken from the place before this step's move. Radial
    // acceleration acts along it, tangential along the same vector turned by 90 degrees, (-uy,
    // ux).
    const float ux0 = expected.location.x - 200.0f, uy0 = expected.location.y - 150.0f;
    const float length = std::sqrt(ux0 * ux0 + uy0 * uy0);
    const float ux = ux0 / length, uy = uy0 / length;
    const float rx = ux * expected.radialAccel, ry = uy * expected.radialAccel;
    const float tx = -uy * expected.tangentialAccel, ty = ux * expected.tangentialAccel;
    expected.age += kStep;
    expected.velocity.x += (rx + tx) * kStep;
    expected.velocity.y += (ry + ty) * kStep;
    // Gravity is a separate addition: summed with the other accelerations first, it could round to
    // other bits. The location below then uses the velocity already updated in this step.
    expected.velocity.y += expected.gravity * kStep;
    expected.location.x += expected.velocity.x * kStep;
    expected.location.y += expected.velocity.y * kStep;
    expected.size += expected.sizeDelta * kStep;
    expected.color.a += expected.colorDelta.a * kStep;
    const Particle& p = system.LiveParticles()[0];
    ASSERT_EQ(p.location.x, expected.location.x) << frame;
    ASSERT_EQ(p.location.y, expected.location.y) << frame;
    ASSERT_EQ(p.size, expected.size) << frame;
    ASSERT_EQ(p.color.a, expected.color.a) << frame;
  }
}

// With speed and all accelerations at 0 the particles stand still, so any change of place comes
// from MoveTo.
TEST(ParticleSystemTest, MovesWithOrWithoutItsParticles) {
  ParticleInfo info = FixedInfo();
  info.amount = 250;
  info.speedMin = info.speedMax = 0;
  info.gravityMin = info.gravityMax = 0;
  info.radialAccelMin = info.radialAccelMax = 0;
  info.tangentialAccelMin = info.tangentialAccelMax = 0;
  CVXParticleSystem system(info);
  system.FireAt(0, 0);
  system.Update(kStep);
  const std::vector<Particle> before(system.LiveParticles().begin(), system.LiveParticles().end());
  ASSERT_EQ(before.size(), 10u);

  system.MoveTo(100, 50, true);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(system.LiveParticles()[i].location.x, before[i].location.x + 100);
    EXPECT_EQ(system.LiveParticles()[i].location.y, before[i].location.y + 50);
  }

  // Without them, the next particles are born along the path from the old place to the new one.
  system.MoveTo(300, 50, false);
  system.Update(kStep);
  for (std::size_t i = before.size(); i < system.LiveParticles().size(); ++i) {
    // Only the newly born are checked; the margin of 2 leaves room for the random offset of the
    // birth place.
    const float x = system.LiveParticles()[i].location.x;
    EXPECT_GE(x, 100 - 2) << i;
    EXPECT_LE(x, 300 + 2) << i;
  }
  EXPECT_EQ(system.location().x, 300);
}

// An emitter that has not moved has no motion to be relative to, so both settings must give the
// same velocity. The jump to (10, 10) made by FireAt must not count as motion.
TEST(ParticleSystemTest, RelativeDirectionOfAStillEmitterIsItsOwnDirection) {
  for (const bool relative : {false, true}) {
    ParticleInfo info = FixedInfo();
    info.relative = relative;
    info.amount = 25;
    CVXParticleSystem system(info);
    system.FireAt(10, 10);
    system.Update(kStep);
    ASSERT_EQ(system.LiveParticles().size(), 1u);
    EXPECT_EQ(system.LiveParticles()[0].velocity.x, std::cos(info.direction - 1.5707964f) * 50.0f)
        << relative;
  }
}

TEST(ParticleInfoTest, ReadsTheDescriptionFieldByField) {
  std::vector<std::uint8_t> bytes(ParticleInfo::kFileBytes, 0);
  // Stores a four-byte value low byte first whatever the byte order of the host; the value has to
  // be exactly four bytes wide.
  const auto put = [&bytes](std::size_t offset, auto value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  };
  // Bit 17 is set, which means alpha blending.
  put(0, std::uint32_t{0x00020000});
  put(4, std::int32_t{42});
  put(8, -1.0f);
  put(28, std::uint32_t{0xFFFFFF01});  // the flag byte and its padding
  put(36, 120.0f);
  put(100, 0.75f);  // start alpha
  put(124, 0.5f);
  ParticleInfo info;
  ASSERT_TRUE(ParticleInfo::Parse(bytes, info));
  EXPECT_EQ(info.blend, ParticleBlend::kAlpha);
  EXPECT_EQ(info.amount, 42);
  EXPECT_EQ(info.lifetime, -1.0f);
  EXPECT_TRUE(info.relative);
  EXPECT_EQ(info.speedMax, 120.0f);
  EXPECT_EQ(info.startColor.a, 0.75f);
  EXPECT_EQ(info.alphaVar, 0.5f);

  put(0, std::uint32_t{0});
  ASSERT_TRUE(ParticleInfo::Parse(bytes, info));
  EXPECT_EQ(info.blend, ParticleBlend::kAdditive);
  // One byte short of a full description.
  EXPECT_FALSE(ParticleInfo::Parse(std::span(bytes).first(127), info));
}

// The manager on the real engine (SDL's dummy driver): systems are read from files, drawn with their
// blending and deleted once stopped and empty.
class ParticleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this variable when its video part starts, so it has to be set before the engine is
    // created.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetAppFolder(folder_.path());
    engine_ = vx2d::CreateEngine({64, 64, nullptr, {}});
    ASSERT_NE(engine_, nullptr);
    ASSERT_TRUE(engine_->Init(1));
    WriteDot("dot.bmp");
  }
  void TearDown() override {
    // The manager goes first: it keeps a plain pointer to the engine, and its destructor still
    // deletes systems. The null check covers a SetUp that failed early, after which TearDown runs
    // all the same.
    manager_.reset();
    if (engine_ != nullptr) engine_->Release();
  }

  // A description file of the FixedInfo settings with this blending and start colour.
  void WriteDescription(const std::string& name, std::uint32_t blendWord, const CVXColor& start,
                        float lifetime) {
    // Fields not written stay 0, among them speed, gravity and accelerations, so particles remain
    // where they are born. Equal start and end values keep size and colour constant over the life
    // of 10 s.
    std::vector<std::uint8_t> bytes(ParticleInfo::kFileBytes, 0);
    const auto put = [&bytes](std::size_t offset, auto value) {
      std::uint32_t bits;
      std::memcpy(&bits, &value, 4);
      for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    };
    put(0, blendWord);
    put(4, std::int32_t{25});
    put(8, lifetime);
    put(12, 10.0f);
    put(16, 10.0f);
    put(64, 1.0f);
    put(68, 1.0f);
    put(88, start.r);
    put(92, start.g);
    put(96, start.b);
    put(100, start.a);
    put(104, start.r);
    put(108, start.g);
    put(112, start.b);
    put(116, start.a);
    folder_.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  // A 16 x 16 white bitmap: larger than the random offset of a particle's birth place.
  void WriteDot(const std::string& name) {
    // 54 bytes are the 14 of the file header and the 40 of the info header. A row of 16 pixels
    // takes 48 bytes, a multiple of 4, so it needs no padding.
    std::string bmp(54, '\0');
    const auto put32 = [&bmp](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54 + 16 * 16 * 3);
    put32(10, 54);
    put32(14, 40);
    put32(18, 16);
    put32(22, 16);
    bmp[26] = 1;
    bmp[28] = 24;
    bmp.append(16 * 16 * 3, '\xFF');
    folder_.Write(name, bmp);
  }

  std::uint32_t PixelAt(int x, int y) {
    const CVXRect window = engine_->GetWindowRect();
    const auto image =
        engine_->Capture(CVXRect(window.left + x, window.top + y, window.left + x + 1, window.top + y + 1));
    // The top byte is masked off, so the failure value is one that no captured pixel can have.
    return image != nullptr && !image->pixels.empty() ? image->pixels[0] & 0xFFFFFF : 0xDEADBEEF;
  }

  platform::testing::TempFolder folder_;
  vx2d::Engine* engine_ = nullptr;
  std::unique_ptr<CVXParticleManager> manager_;
};

TEST_F(ParticleManagerTest, DrawsEachSystemWithItsBlending) {
  manager_ = std::make_unique<CVXParticleManager>(engine_);
  const struct {
    const char* what;
    std::uint32_t blendWord;
    CVXColor colour;
    std::uint32_t expected;  // over a background of 0x404040
  } cases[] = {
      {"alpha, opaque red", 0x20000, {1, 0, 0, 1}, 0xFF0000},
      {"additive red adds to the background", 0, {1, 0, 0, 1}, 0xFF4040},
      {"alpha, half transparent blue", 0x20000, {0, 0, 1, 0.5f}, 0x2020A0},
      {"channels above 1 are clamped, not spilled", 0x20000, {1.5f, 0, 0, 1}, 0xFF0000},
  };
  // Half transparent blue over 0x40 gives 0x20 in red and green and about 0xA0 in blue. A channel
  // of 1.5 would be 382, too large for its 8 bits, and without clamping would spill into its
  // neighbour.
  for (const auto& c : cases) {
    // The systems are endless, so the previous case would still be drawn beneath this one.
    manager_->DeleteAll();
    WriteDescription("p.psi", c.blendWord, c.colour, -1.0f);
    const int id = manager_->Add("p.psi", "dot.bmp", CVXRect(0, 0, 16, 16), 8, 8);
    ASSERT_GT(id, 0) << c.what;
    manager_->Find(id)->FireAt(32, 32);
    // One step at 25 a second bears exactly one particle; a second one would blend twice and
    // change the half transparent result.
    manager_->UpdateAll(kStep);
    engine_->BeginFrame(0);
    engine_->ClearFrame(0xFF404040);
    manager_->RenderAll();
    // Read before EndFrame, while the frame just drawn is still open.
    const std::uint32_t pixel = PixelAt(32, 32);
    engine_->EndFrame();
    for (int shift : {0, 8, 16}) {
      const int got = static_cast<int>((pixel >> shift) & 0xFF),
                want = static_cast<int>((c.expected >> shift) & 0xFF);
      EXPECT_NEAR(got, want, 2) << c.what << std::hex << " pixel " << pixel;
    }
  }
}

TEST_F(ParticleManagerTest, DeletesStoppedEmptySystemsAndNumbersFromOne) {
  manager_ = std::make_unique<CVXParticleManager>(engine_);
  WriteDescription("p.psi", 0x20000, {1, 1, 1, 1}, 0.2f);
  EXPECT_EQ(manager_->Add("missing.psi", "dot.bmp", CVXRect(0, 0, 4, 4), 0, 0), -1);
  folder_.Write("short.psi", std::string(100, '\0'));
  EXPECT_EQ(manager_->Add("short.psi", "dot.bmp", CVXRect(0, 0, 4, 4), 0, 0), -1);

  // The two failed calls above used up no id, so this system gets 1.
  const int neverFired = manager_->Add("p.psi", "dot.bmp", CVXRect(0, 0, 4, 4), 0, 0);
  const int fired = manager_->Add("p.psi", "no-such-texture.bmp", CVXRect(0, 0, 4, 4), 0, 0);
  EXPECT_EQ(neverFired, 1);
  EXPECT_EQ(fired, 2);
  manager_->Find(fired)->Fire();
  manager_->UpdateAll(kStep);
  EXPECT_EQ(manager_->Find(neverFired), nullptr) << "a system not fired before the next frame is deleted";
  ASSERT_NE(manager_->Find(fired), nullptr);
  manager_->RenderAll();  // without a sprite it draws nothing

  // It stops after 0.2 s; its particles of 10 s keep it until they die.
  for (int frame = 0; frame < 10; ++frame) manager_->UpdateAll(kStep);
  ASSERT_NE(manager_->Find(fired), nullptr);
  EXPECT_EQ(manager_->Find(fired)->age(), CVXParticleSystem::kStopped);
  // The last births happen within the first 0.2 s and live 10 s. These 260 frames add 10.4 s to
  // the 0.44 s already run, enough for all to die.
  for (int frame = 0; frame < 260 && manager_->Find(fired) != nullptr; ++frame) manager_->UpdateAll(kStep);
  EXPECT_EQ(manager_->Find(fired), nullptr);
  EXPECT_EQ(manager_->Add("p.psi", "dot.bmp", CVXRect(0, 0, 4, 4), 0, 0), 3) << "ids are never reused";
}

}  // namespace
