/*
 * Simulates particle effects and draws them through the 2D engine. The manager reads a binary
 * description, creates the sprite and keeps each system under an integer id. On every tick a
 * system first ages and moves its living particles, then emits new ones, and rendering turns the
 * living ones into one batch of sprite instances. Living particles fill the front of a fixed
 * array, and aliveCount_ marks where they end. The manager destroys a system's sprite through the
 * engine before it drops the system.
 */
#include "hall/media/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr std::uint32_t kAlphaBlendBit = 0x20000;

float R(float min, float max) {
  return CVXRandom::Random_Float(min, max);
}

// Reads consecutive little-endian 4-byte fields and moves on after each. It knows no end, so the
// caller must check the size first.
class FieldReader {
 public:
  explicit FieldReader(const std::uint8_t* bytes) : at_(bytes) {}
  std::uint32_t Word() {
    const std::uint32_t value =
        at_[0] | at_[1] << 8 | at_[2] << 16 | static_cast<std::uint32_t>(at_[3]) << 24;
    at_ += 4;
    return value;
  }
  float Float() {
    const std::uint32_t bits = Word();
    float value;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  CVXColor Color() {
    // Initialisers in one declaration run from left to right, which fixes the order of the four
    // reads.
    const float r = Float(), g = Float(), b = Float(), a = Float();
    return {r, g, b, a};
  }

 private:
  const std::uint8_t* at_;
};

// The packed colour of a particle's alpha over the sprite's own colour.
std::uint32_t WithAlpha(std::uint32_t argb, float alpha) {
  // With alpha 0.5 the product is 127.5, cut to 127 = 0x7F, so 0xFF336699 becomes 0x7F336699.
  const float byte = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
  const auto value = byte >= 0.0f ? static_cast<std::uint32_t>(byte) : 0u;  // NaN passes the clamp: 0
  return (argb & 0x00FFFFFFu) | value << 24;
}

}  // namespace

// The order of the reads is the file format: 32 fields of 4 bytes, 128 bytes in all, so no line
// may be moved. Too short an input leaves info untouched. The sprite is not part of the file; Add
// sets it.
bool ParticleInfo::Parse(std::span<const std::uint8_t> bytes, ParticleInfo& info) {
  if (bytes.size() < kFileBytes) return false;
  FieldReader read(bytes.data());
  info.blend = (read.Word() & kAlphaBlendBit) != 0 ? ParticleBlend::kAlpha : ParticleBlend::kAdditive;
  info.amount = static_cast<std::int32_t>(read.Word());
  info.lifetime = read.Float();
  info.particleLifeMin = read.Float();
  info.particleLifeMax = read.Float();
  info.direction = read.Float();
  info.spread = read.Float();
  info.relative = (read.Word() & 0xFF) != 0;  // one byte and three of padding
  info.speedMin = read.Float();
  info.speedMax = read.Float();
  info.gravityMin = read.Float();
  info.gravityMax = read.Float();
  info.radialAccelMin = read.Float();
  info.radialAccelMax = read.Float();
  info.tangentialAccelMin = read.Float();
  info.tangentialAccelMax = read.Float();
  info.sizeStart = read.Float();
  info.sizeEnd = read.Float();
  info.sizeVar = read.Float();
  info.spinStart = read.Float();
  info.spinEnd = read.Float();
  info.spinVar = read.Float();
  info.startColor = read.Color();
  info.endColor = read.Color();
  info.colorVar = read.Float();
  info.alphaVar = read.Float();
  return true;
}

void CVXParticleSystem::Update(float dt) {
  if (age_ >= 0) {
    age_ += dt;
    // Reaching the lifetime ends only the emission; particles already born live out their own
    // time.
    if (age_ >= info_.lifetime) age_ = kStopped;
  }

  for (int i = 0; i < aliveCount_;) {
    Particle& p = particles_[static_cast<std::size_t>(i)];
    p.age += dt;
    if (p.age >= p.terminalAge) {
      --aliveCount_;
      // The last living particle fills the gap, so removal is cheap but the order of particles is
      // not kept.
      p = particles_[static_cast<std::size_t>(aliveCount_)];
      continue;  // the moved particle is processed in this slot
    }
    CVXVector radial = p.location - location_;
    radial.Normalize();
    // The outward direction turned by a quarter: (1, 0) becomes (0, 1). It must be taken before
    // radial is scaled.
    const CVXVector tangential = CVXVector(-radial.y, radial.x) * p.tangentialAccel;
    radial *= p.radialAccel;
    p.velocity += (radial + tangential) * dt;
    p.velocity.y += p.gravity * dt;
    p.location += p.velocity * dt;
    p.spin += p.spinDelta * dt;
    p.size += p.sizeDelta * dt;
    p.color += p.colorDelta * dt;
    ++i;
  }

  // Emitting after the loop means new particles are first moved on the next tick.
  if (age_ != kStopped) Emit(dt);
  // Must follow Emit, which spreads births over the way from the previous to the current location.
  prevLocation_ = location_;
}

void CVXParticleSystem::Emit(float dt) {
  // The fraction is carried over: 48 per second at dt = 1/32 gives 1.5, so one particle now and
  // 0.5 kept, then 2.0 and two particles. Births refused because the array is full are lost, not
  // carried.
  const float n = static_cast<float>(info_.amount) * dt + emissionResidue_;
  const float whole = std::trunc(n);  // a float count: an amount beyond the int range cannot overflow
  emissionResidue_ = n - whole;
  for (float born = 0; born < whole && aliveCount_ < kMaxParticles; born += 1) {
    Particle& p = particles_[static_cast<std::size_t>(aliveCount_)];
    p.age = 0;
    p.terminalAge = R(info_.particleLifeMin, info_.particleLifeMax);

    // A random point on the way travelled since the last tick, so a fast emitter leaves a trail
    // instead of clumps.
    p.location = prevLocation_ + (location_ - prevLocation_) * R(0, 1);
    p.location.x += R(-2, 2);
    p.location.y += R(-2, 2);

    // Centres the spread: direction 0 with spread 1 gives -pi/2 - 0.5 to -pi/2 + 0.5.
    float angle = info_.direction - kHalfPi + R(0, info_.spread) - info_.spread * 0.5f;
    // Relative to the emitter's motion; an emitter that did not move has none, and keeps the direction.
    const CVXVector motion = prevLocation_ - location_;
    // The motion vector points back to where the emitter came from. The added quarter turn cancels
    // the one subtracted above, so direction 0 trails behind the emitter.
    if (info_.relative && (motion.x != 0 || motion.y != 0)) angle = motion.Angle() + angle + kHalfPi;
    p.velocity = CVXVector(std::cos(angle), std::sin(angle)) * R(info_.speedMin, info_.speedMax);

    p.gravity = R(info_.gravityMin, info_.gravityMax);
    p.radialAccel = R(info_.radialAccelMin, info_.radialAccelMax);
    p.tangentialAccel = R(info_.tangentialAccelMin, info_.tangentialAccelMax);

    p.size = R(info_.sizeStart, info_.sizeStart + (info_.sizeEnd - info_.sizeStart) * info_.sizeVar);
    // The size arrives at sizeEnd as the life ends: from 8 to 4 in 2 seconds is -2 per second. A
    // life of 0 gives an unusable rate, but the next Update removes that particle before applying
    // it.
    p.sizeDelta = (info_.sizeEnd - p.size) / p.terminalAge;
    p.spin = R(info_.spinStart, info_.spinStart + (info_.spinEnd - info_.spinStart) * info_.spinVar);
    p.spinDelta = (info_.spinEnd - p.spin) / p.terminalAge;

    const CVXColor& start = info_.startColor;
    const CVXColor& end = info_.endColor;
    p.color.r = R(start.r, start.r + (end.r - start.r) * info_.colorVar);
    p.color.g = R(start.g, start.g + (end.g - start.g) * info_.colorVar);
    p.color.b = R(start.b, start.b + (end.b - start.b) * info_.colorVar);
    p.color.a = R(start.a, start.a + (end.a - start.a) * info_.alphaVar);
    p.colorDelta = (end - p.color) * (1 / p.terminalAge);
    ++aliveCount_;
  }
}

void CVXParticleSystem::Render(vx2d::Engine& engine) {
  vx2d::Sprite* sprite = info_.sprite;
  if (sprite == nullptr) return;
  const std::uint32_t own = sprite->GetColor();
  sprite->SetBlend(info_.blend == ParticleBlend::kAdditive ? vx2d::SpriteBlend::kAdditive
                                                           : vx2d::SpriteBlend::kAlpha);
  // A negative red start value is the mark for keeping the sprite's colour; only the alpha then
  // comes from the particle.
  const bool keepOwnColour = info_.startColor.r < 0;
  for (int i = 0; i < aliveCount_; ++i) {
    const Particle& p = particles_[static_cast<std::size_t>(i)];
    instances_[static_cast<std::size_t>(i)] = {
        p.location.x, p.location.y, p.spin * p.age, p.size,
        keepOwnColour ? WithAlpha(own, p.color.a) : p.color.GetHWColor()};
  }
  // One batch for the whole system; the sprite keeps its own colour.
  engine.DrawSprites(sprite, {instances_.data(), static_cast<std::size_t>(aliveCount_)});
}

// Restarts the emission clock but keeps living particles and the carried fraction.
void CVXParticleSystem::Fire() {
  age_ = info_.lifetime == kEndless ? kEndless : 0.0f;
}

void CVXParticleSystem::FireAt(float x, float y) {
  // Setting both locations keeps the first births from being strewn along the way from the old
  // place.
  prevLocation_ = location_ = CVXVector(x, y);
  Fire();
}

void CVXParticleSystem::Stop() {
  age_ = kStopped;
}

void CVXParticleSystem::Move(float dx, float dy) {
  // The previous location stays, so the next Emit sees the whole movement of the tick.
  location_ += CVXVector(dx, dy);
}

void CVXParticleSystem::MoveTo(float x, float y, bool moveParticles) {
  if (moveParticles) {
    const CVXVector shift(x - location_.x, y - location_.y);
    for (int i = 0; i < aliveCount_; ++i) particles_[static_cast<std::size_t>(i)].location += shift;
    // Shifting both ends by the same amount keeps the motion Emit sees unchanged by the jump.
    prevLocation_ += shift;
  } else {
    // A stopped system has no way to strew births along, so a later Fire starts at the new place.
    prevLocation_ = age_ == kStopped ? CVXVector(x, y) : location_;
  }
  location_ = CVXVector(x, y);
}

int CVXParticleManager::Add(std::string_view descriptionFile, std::string_view textureFile,
                            const CVXRect& rect, float hotX, float hotY) {
  // Ids only count up, and the check keeps the increment below from overflowing.
  if (engine_ == nullptr || lastId_ == INT32_MAX) return -1;
  const std::string description(descriptionFile);
  std::uint32_t size = 0;
  const std::uint8_t* bytes = engine_->ReadResource(description, &size);
  if (bytes == nullptr) return -1;
  ParticleInfo info;
  const bool parsed = ParticleInfo::Parse({bytes, size}, info);
  // Parse has copied all values, so the bytes can go back whether or not it succeeded.
  engine_->ReleaseResource(bytes);
  if (!parsed) return -1;
  info.sprite = engine_->CreateSprite(platform::AnsiToWide(textureFile), rect.left, rect.top, rect.GetWidth(),
                                      rect.GetHeight());
  // Without a sprite the system is still added and simulated; Render then draws nothing.
  if (info.sprite != nullptr) info.sprite->SetHotSpot(hotX, hotY);
  systems_[++lastId_] = std::make_unique<CVXParticleSystem>(info);
  return lastId_;
}

void CVXParticleManager::UpdateAll(float dt) {
  for (auto it = systems_.begin(); it != systems_.end();) {
    CVXParticleSystem& system = *it->second;
    system.Update(dt);
    // A stopped system stays until its last particle has died; after that its id finds nothing.
    if (system.age() == CVXParticleSystem::kStopped && system.LiveParticles().empty()) {
      Delete(system);
      it = systems_.erase(it);
    } else {
      ++it;
    }
  }
}

void CVXParticleManager::RenderAll() {
  if (engine_ == nullptr) return;
  for (const auto& [id, system] : systems_) system->Render(*engine_);
}

void CVXParticleManager::DeleteAll() {
  for (const auto& [id, system] : systems_) Delete(*system);
  systems_.clear();
}

CVXParticleSystem* CVXParticleManager::Find(std::int32_t id) {
  const auto found = systems_.find(id);
  return found == systems_.end() ? nullptr : found->second.get();
}

// Releases the sprite only; the caller removes the system from the table. The cleared pointer
// makes a second call do nothing.
void CVXParticleManager::Delete(CVXParticleSystem& system) {
  if (engine_ != nullptr && system.info().sprite != nullptr) engine_->DestroySprite(system.info().sprite);
  system.info().sprite = nullptr;
}
