/*
 * Base transport that resets nothing; resetTarget only signals readiness to the engine.
 */
#include "engines/bootloader/boottransport.h"

void BootTransport::resetTarget()
{
    emit ready();
}
