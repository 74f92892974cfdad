// The entry points of the matrix operator library.
#include <new>

#include "logic/matrix_operator.h"
#include "scene/channel_records.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type =
        scene::MakeChannelType("MatrixOperator", KRO_MATRIX_OPERATOR_GUID, KRO_MATRIX_CHANNEL_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_MatrixOperator; }
