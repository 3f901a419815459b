// The updater of the demo's releases: the same program, checking signatures against the demo publisher's key.
#include "demo_key.h"
#include "update/update_app.h"

#ifndef VX_DEMO_UPDATER_EDITION
#define VX_DEMO_UPDATER_EDITION "1"
#endif

// The demo builds two editions of its updater that differ in these bytes only, so that a second release has
// a new updater to install.
extern const char kDemoUpdaterEdition[];
const char kDemoUpdaterEdition[] = "demo updater, edition " VX_DEMO_UPDATER_EDITION;

int main(int argc, char** argv) {
  return UpdaterMain(argc, argv, kDemoPublisherKeyHex);
}
