// The updater of the demo's release: the same program, checking signatures against the demo publisher's key.
#include "demo_key.h"
#include "update/update_app.h"

int main(int argc, char** argv) {
  return UpdaterMain(argc, argv, kDemoPublisherKeyHex);
}
