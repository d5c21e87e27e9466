/*
 * Starts the platform, runs the program and turns an escaping stream exception into exit code -1.
 */
#include "app/MainUnit.h"
#include "platform/Runtime.h"
#include "platform/StreamErrors.h"

int main() {
  quill::startPlatform();
  try {
    return quill::initialiseMainUnit();
  } catch (const quill::TStreamException& error) {
    quill::reportUnhandledError(error.what());
    return -1;
  }
}
