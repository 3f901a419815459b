/*
 * Runs the updater with the publisher key from the build settings.
 */
#include <vx/build_settings.h>

#include "update/update_app.h"

int main(int argc, char** argv) {
  return UpdaterMain(argc, argv, vx::settings::kPublisherKeyHex);
}
