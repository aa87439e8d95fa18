/*
 * The default target reset does nothing but report the transport ready straight away.
 */
#include "programmers/bootloader/boottransport.h"

void BootTransport::resetTarget()
{
    emit ready();
}
