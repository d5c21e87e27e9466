#include "app/MainUnit.h"
#include "platform/Runtime.h"
#include "platform/StreamErrors.h"

int main() {
  // Here and nowhere else: the units' initialisers find the platform running.
  quill::startPlatform();
  try {
    return quill::initialiseMainUnit();
  } catch (const quill::TStreamException& error) {
    quill::reportUnhandledError(error.what());
    return quill::kUnhandledErrorExitCode;
  }
}
