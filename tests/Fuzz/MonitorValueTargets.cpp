// The settings program's readings of the monitor: a damaged raw "CurMonitor" text as the
// video-memory query takes it apart, and the same bytes as WmiMonitorID's counted array of
// character codes, as bytes and as 32-bit codes, with the input's first byte and its size as the
// count. Built into the 32-bit driver only: the settings program is a 32-bit program.
#include "FuzzTarget.h"

#include "settings/Program/DisplayTables.h"

#include <oleauto.h>
#include <windows.h>

namespace
{
void NameFromCodes(VARTYPE type, const std::vector<uint8_t>& input)
{
    const size_t width = type == VT_UI1 ? 1 : 4;
    const ULONG count = static_cast<ULONG>(input.size() / width);
    SAFEARRAY* array = SafeArrayCreateVector(type, 0, count);
    if (!array)
        return;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i)
    {
        LONGLONG element = 0;
        memcpy(&element, &input[i * width], width);
        SafeArrayPutElement(array, &i, &element);
    }
    VARIANT codes;
    VariantInit(&codes);
    codes.vt = static_cast<VARTYPE>(VT_ARRAY | type);
    codes.parray = array;
    const int first = input.empty() ? 0 : static_cast<signed char>(input[0]);
    for (int length : {first, static_cast<int>(input.size()), static_cast<int>(count) + 1})
        MonitorNameFromCodes(codes, length);
    VariantClear(&codes);
}

void ReadMonitorValues(Fuzz::FuzzContext&, const std::vector<uint8_t>& input)
{
    // The registry hands the text over up to its first NUL.
    const std::string text(input.begin(), input.end());
    const std::string value = text.substr(0, text.find('\0'));
    for (UINT adapters : {0u, 1u, 9u, 0xFFFFFFFFu})
        AdapterOfStoredMonitor(value, adapters);
    NameFromCodes(VT_UI1, input);
    NameFromCodes(VT_I4, input);
}
} // namespace

static const bool registered = Fuzz::RegisterTarget({"monitor-values",
                                                     {"tests/Fuzz/seeds/monitor-values"},
                                                     "",
                                                     Fuzz::InputKind::Binary,
                                                     ReadMonitorValues});
