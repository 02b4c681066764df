// What a listener would measure of a sound: its level, where its energy
// lies in the spectrum, and where it starts and ends.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace audiotest {

// Values of full scale, -1 to 1
using Signal = std::vector<double>;

// One side (0 left, 1 right) of interleaved 16-bit stereo
inline Signal Side(const std::vector<std::int16_t>& stereo, int side, std::size_t from = 0, std::size_t frames = ~std::size_t(0))
{
    Signal out;
    for (std::size_t i = from; i < stereo.size() / 2 && out.size() < frames; ++i)
        out.push_back(stereo[2 * i + std::size_t(side)] / 32768.0);
    return out;
}

// Root mean square in dB of full scale (a full-scale sine is -3)
inline double RmsDb(const Signal& s)
{
    double sum = 0;
    for (double v : s) sum += v * v;
    return 10 * std::log10(std::max(sum / double(std::max<std::size_t>(s.size(), 1)), 1e-20));
}

inline double PeakDb(const Signal& s)
{
    double peak = 0;
    for (double v : s) peak = std::max(peak, std::abs(v));
    return 20 * std::log10(std::max(peak, 1e-10));
}

// The power spectrum of the whole signal, zero-padded to a power of two:
// bin k of the result is frequency k * hertz / (2 * result size)
inline std::vector<double> PowerSpectrum(const Signal& s)
{
    std::size_t n = 1;
    while (n < s.size()) n *= 2;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < s.size(); ++i) a[i] = s[i];
    // Iterative radix-2 transform: bit-reversed order, then the butterflies
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len *= 2) {
        std::complex<double> turn = std::polar(1.0, -2 * M_PI / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= turn) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> power(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) power[k] = std::norm(a[k]);
    return power;
}

struct Spectrum {
    double aboveDb = 0;    // energy above the cut-off, in dB of the whole
    double centroid = 0;   // the energy's centre of mass, in Hz
};

inline Spectrum MeasureSpectrum(const Signal& s, int hertz, double cutoff)
{
    std::vector<double> power = PowerSpectrum(s);
    double total = 0, above = 0, moment = 0;
    const double binHz = hertz / 2.0 / double(power.size());
    for (std::size_t k = 1; k < power.size(); ++k) {
        total += power[k];
        moment += power[k] * double(k) * binHz;
        if (double(k) * binHz >= cutoff) above += power[k];
    }
    Spectrum out;
    // Floored at -120 dB: below that is rounding
    out.aboveDb = 10 * std::log10(std::max(above, total * 1e-12) / std::max(total, 1e-30));
    out.centroid = total > 0 ? moment / total : 0;
    return out;
}

// The first value louder than threshold (of full scale); the size when none is
inline std::size_t FirstLoud(const Signal& s, double threshold, std::size_t from = 0)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (std::abs(s[i]) > threshold) return i;
    return s.size();
}

} // namespace audiotest
