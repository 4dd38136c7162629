// What waiting for a lost device costs. The window looks a few times a second
// for as long as the device stays away, so one look must cost next to
// nothing; the system's device list (udev) is what a look avoids asking for.
#include "serial/devicesearch.h"
#include "serial/systemserialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

template<typename F> double nanosecondsEach(int times, F &&f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < times; ++i)
        f();
    return double(timer.nsecsElapsed()) / times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int looks = argc > 1 ? std::atoi(argv[1]) : 100000;

    qsizetype listed = 0;
    const double list =
        nanosecondsEach(50, [&] { listed = SystemSerialPort::systemDevices().size(); });
    std::printf("system device list (%lld devices): %.0f us a call\n", qlonglong(listed),
                list / 1e3);

    PortDevice mapped;
    mapped.path = u"/dev/serial/by-id/usb-kervalo-bench-if00"_s;
    DeviceSearch byPath(mapped, false, &SystemSerialPort::systemDevices);
    const double path = nanosecondsEach(looks, [&] { byPath.find(); });
    std::printf("look for a mapped path: %.0f ns\n", path);

    PortDevice adapter;
    adapter.path = u"/dev/ttyUSB9"_s;
    adapter.vendorId = 0x0403;
    adapter.productId = 0x6001;
    adapter.serialNumber = u"KERVALO-BENCH"_s;
    int asked = 0;
    auto now = std::chrono::steady_clock::now();
    DeviceSearch byIdentity(
        adapter, true,
        [&] {
            ++asked;
            return SystemSerialPort::systemDevices();
        },
        std::nullopt, &DeviceSearch::stat, [&] { return now; });
    byIdentity.find();
    now += DeviceSearch::kSettle; // past the settling after the loss
    asked = 0;
    const double identity = nanosecondsEach(looks, [&] { byIdentity.find(); });
    std::printf("look for an enumerated adapter, nothing changed: %.0f ns, %d lists asked for\n",
                identity, asked);

    // Five looks a second while the device stays away.
    std::printf("CPU while waiting at 5 looks/s: %.6f %% of a core (by identity)\n",
                identity * 5 / 1e9 * 100);
    return 0;
}
