#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace sim {

// What the gateway holds, independent of how requests reach it. Persists for
// the whole run, so a client that reconnects finds its earlier writes.
class RegisterModel
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int ModuleCount = 64;
    static constexpr std::uint16_t ModuleBase = 0x3300;
    static constexpr int RegistersPerModule = 5;
    static constexpr std::uint16_t SelectorRegister = 0x2067;
    static constexpr int BankCount = 4;
    static constexpr int ParametersPerSheet = 127;
    static constexpr std::array<std::uint16_t, 4> SheetBases = {0x2100, 0x2400, 0x2300, 0x2500};
    static constexpr std::uint16_t MissingQualifier = 0x7FFF;
    // Measurements a live dialog follows: a raw converter value (a signed
    // 32-bit pair, high word first) and a temperature in tenths of a degree.
    static constexpr std::uint16_t ConverterRegister = 0x0250;
    static constexpr std::uint16_t TemperatureRegister = 0x0260;
    static constexpr std::int32_t FixedConverterStart = 100000;
    static constexpr std::int16_t FixedTemperatureStart = 200;
    // The calibration-point registers: four banks, the selector picks one.
    // Every other dialog register has a single value.
    static constexpr std::uint16_t BankedFirst = 0x0230;
    static constexpr std::uint16_t BankedLast = 0x024F;

    enum class Area { Module, Parameter, Selector, Live, Dialog };

    // perModule: every unit id starts its dialog registers, calibration banks
    // and parameter sheets at values of its own and has a selector of its
    // own, so a value that reaches the wrong module is seen as such.
    RegisterModel(bool fixed, const std::vector<int> &missing, bool perModule = false);

    static Area areaOf(std::uint16_t reg);
    static bool isBanked(std::uint16_t reg) { return reg >= BankedFirst && reg <= BankedLast; }
    static std::vector<int> defaultMissing(bool fixed);

    // Fills count registers starting at first, as unit sees them. Each module
    // touched is sampled once, so the two words of a weight and its net
    // always belong together.
    void read(std::uint8_t unit, std::uint16_t first, int count, std::uint16_t *out);
    // Exception code a write of value to reg must get, 0 when it is accepted.
    int checkWrite(std::uint16_t reg, std::uint16_t value) const;
    void write(std::uint8_t unit, std::uint16_t reg, std::uint16_t value);

private:
    struct Sample
    {
        std::int32_t gross = 0;
        std::int32_t net = 0;
        std::uint16_t qualifier = 0;
    };

    Sample sample(int module);

    struct LiveSample
    {
        std::int32_t converter = 0;
        std::int16_t temperature = 0;
    };
    LiveSample liveSample();
    // Index of the set of values unit reads: its own with perModule, else
    // the one all units share. Unit 255 has the set after the modules'.
    std::size_t setOf(std::uint8_t unit) const;
    std::size_t bankOf(std::uint8_t unit, std::uint16_t reg) const;
    std::uint16_t &parameter(std::uint8_t unit, std::uint16_t reg);
    std::uint16_t dialog(std::uint8_t unit, std::uint16_t reg) const;
    // What register reg of unit starts at, in bank (0 for a register without
    // banks), before anything is written.
    std::uint16_t startValue(std::uint8_t unit, std::size_t bank, std::uint16_t reg) const;

    bool m_fixed;
    bool m_perModule;
    std::array<bool, ModuleCount> m_missing{};
    Clock::time_point m_start;
    std::minstd_rand m_noise{20240611u};
    // One selector per set: with perModule, picking a bank on one module
    // leaves every other module's bank where it was.
    std::array<int, ModuleCount + 1> m_selectors{};
    // Reads that touched the live registers; with --fixed each one moves them
    // on by one step, so a client sees a change on every read.
    long m_liveReads = 0;
    // One set of parameter sheets per module and one for unit 255, which a
    // module never shares: copying parameters between modules must be seen
    // to reach only the module it was meant for.
    std::vector<std::vector<std::uint16_t>> m_parameters;
    // The dialog registers and banks written so far, by set, bank and
    // register; every other one still holds its start value.
    std::unordered_map<std::uint32_t, std::uint16_t> m_dialogWritten;
};

} // namespace sim
