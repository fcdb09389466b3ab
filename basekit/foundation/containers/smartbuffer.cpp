/*
 * Instantiates the three buffer shapes that the header declares extern.
 */
#include "basekit/foundation/containers/smartbuffer.h"

template class SmartBuffer<char, 1024>;
template class SmartBuffer<int, 256>;
template class SmartBuffer<long, 8>;
