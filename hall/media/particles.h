// Particle systems of the hall window: emitters that release textured particles at a rate, each flying with
// its own random speed, direction, gravity, radial and tangential acceleration, spin, size and colour over
// its own random life. Every value is a 32-bit float and every step is float arithmetic in a fixed order, so
// that a system behaves the same frame by frame wherever it runs.
//
//   Add --> stopped (age -2) --Fire/FireAt--> emitting (age 0.. or -1 endless)
//              ^                                   |
//              +------- Stop, or age >= lifetime --+
//   stopped with no live particle: deleted by the next UpdateAll
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>

#include "hall/engine/engine.h"

// How a system's particles are drawn over what is below them.
enum class ParticleBlend : std::uint8_t { kAlpha, kAdditive };

// The settings of one system. Its first 128 bytes are a particle description file (little-endian, read field
// by field): the first word is no sprite in the file but holds the blending in bits 16 to 23 (bit 17 set:
// alpha blending, clear: additive, as the effect editors write it).
struct ParticleInfo {
  static constexpr std::size_t kFileBytes = 128;

  vx2d::Sprite* sprite = nullptr;
  ParticleBlend blend = ParticleBlend::kAlpha;
  std::int32_t amount = 0;  // particles per second
  float lifetime = 0;       // seconds the system emits once fired; exactly -1 means endless
  float particleLifeMin = 0, particleLifeMax = 0;
  float direction = 0, spread = 0;  // radians, 0 is straight up
  bool relative = false;            // direction relative to the emitter's motion
  float speedMin = 0, speedMax = 0;
  float gravityMin = 0, gravityMax = 0;
  float radialAccelMin = 0, radialAccelMax = 0;
  float tangentialAccelMin = 0, tangentialAccelMax = 0;
  float sizeStart = 0, sizeEnd = 0, sizeVar = 0;
  float spinStart = 0, spinEnd = 0, spinVar = 0;
  CVXColor startColor, endColor;
  float colorVar = 0, alphaVar = 0;

  // False when fewer than 128 bytes are given.
  static bool Parse(std::span<const std::uint8_t> bytes, ParticleInfo& info);
};

struct Particle {
  CVXVector location, velocity;
  float gravity, radialAccel, tangentialAccel;
  float spin, spinDelta;
  float size, sizeDelta;
  CVXColor color, colorDelta;
  float age, terminalAge;
};

class CVXParticleSystem {
 public:
  static constexpr int kMaxParticles = 500;
  static constexpr float kStopped = -2.0f;
  static constexpr float kEndless = -1.0f;

  explicit CVXParticleSystem(const ParticleInfo& info) : info_(info) {}

  // One step of dt seconds: the system's age, every live particle, then the emission.
  void Update(float dt);
  // Draws every live particle with the system's sprite.
  void Render(vx2d::Engine& engine);
  void Fire();
  void FireAt(float x, float y);
  // Stops emitting; live particles fly on.
  void Stop();
  void Move(float dx, float dy);
  void MoveTo(float x, float y, bool moveParticles);

  ParticleInfo& info() { return info_; }
  float age() const { return age_; }
  float emissionResidue() const { return emissionResidue_; }
  const CVXVector& location() const { return location_; }
  std::span<const Particle> LiveParticles() const {
    return {particles_.data(), static_cast<std::size_t>(aliveCount_)};
  }

 private:
  void Emit(float dt);

  ParticleInfo info_;
  float age_ = kStopped;
  float emissionResidue_ = 0;
  CVXVector prevLocation_, location_;
  int aliveCount_ = 0;
  std::array<Particle, kMaxParticles> particles_;
  std::array<vx2d::SpriteInstance, kMaxParticles> instances_;  // the drawing of the live particles
};

// The systems of the hall window by id (1, 2, 3 ... never reused); walks go in id order, so later systems are
// drawn over earlier ones.
class CVXParticleManager {
 public:
  explicit CVXParticleManager(vx2d::Engine* engine) : engine_(engine) {}
  ~CVXParticleManager() { DeleteAll(); }
  CVXParticleManager(const CVXParticleManager&) = delete;
  CVXParticleManager& operator=(const CVXParticleManager&) = delete;

  // A stopped system with the description file's settings (read through the engine, so it may come from a
  // pack) and a sprite of the texture's rectangle with that hot spot. Its id, or -1 when the description
  // cannot be read (a texture that cannot be read leaves the system without a sprite: it draws nothing).
  int Add(std::string_view descriptionFile, std::string_view textureFile, const CVXRect& rect, float hotX,
          float hotY);
  // Update of every system; a system then stopped and empty is deleted.
  void UpdateAll(float dt);
  void RenderAll();
  void DeleteAll();
  // The system of that id, or null.
  CVXParticleSystem* Find(std::int32_t id);
  std::size_t Count() const { return systems_.size(); }

 private:
  void Delete(CVXParticleSystem& system);

  vx2d::Engine* engine_;
  std::map<std::int32_t, std::unique_ptr<CVXParticleSystem>> systems_;
  std::int32_t lastId_ = 0;
};
