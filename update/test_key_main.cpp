// The updater as a test publisher's release: the same program, checking signatures against the key pair
// that the build made for the tests.
#include "update/update_app.h"
#include "update_test_key.h"

int main(int argc, char** argv) {
  return UpdaterMain(argc, argv, kTestPublisherKeyHex);
}
