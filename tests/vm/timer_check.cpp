// Checks the interval timer and the game port of the machine the program runs
// on, through the programs' own hardware code (latch_timer, elapsed_count,
// read_joystick) and the platform's start-up (KX_HARDWARE chooses the ports).
//
// Timer: pairs of latches of channel 0 taken a known time apart (1 to 22 ms,
// measured with the system's monotonic clock) give elapsed counts that grow
// with that time at one steady rate: 1,193,182 counts a second, or twice that
// when the timer runs in mode 3 (the count falls by 2 per clock). Pairs whose
// counter passed through zero between the two latches give the same rate.
// No interval is longer than the shortest period of the counter (27.5 ms in
// mode 3), so one pass through zero at most lies between two latches.
//
// Game port: with nothing plugged in, the buttons read as released (0xF0) and
// the four axes time out (0).
//
// Prints one line per check ("ok: ..." or "FAIL: ...") and exits 1 when any
// check fails.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "hardware/game_port.h"
#include "hardware/timer.h"
#include "platform/host/start.h"

namespace {

double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct sample {
    double seconds;  // between the two latches
    u16 start;
    u16 end;
    u16 elapsed;
    bool wrapped() const { return end > start; }
    double rate() const { return elapsed / seconds; }
};

sample take_sample(double interval) {
    sample s{};
    s.start = latch_timer(true);
    double t0 = now_seconds();
    double t1 = t0;
    while (t1 - t0 < interval) t1 = now_seconds();
    s.end = latch_timer(true);
    t1 = now_seconds();
    s.seconds = t1 - t0;
    s.elapsed = elapsed_count(s.start, s.end);
    return s;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int failures = 0;

void report(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) failures++;
}

// A sample agrees with the rate when its count is within 15 % (and 300
// counts) of what the rate gives for its time. A preemption between a latch
// and the clock reading can spoil a few samples, so 90 % must agree.
bool agrees(const sample& s, double rate) {
    double expected = rate * s.seconds;
    double off = s.elapsed - expected;
    if (off < 0) off = -off;
    return off <= 0.15 * expected + 300;
}

void check_timer() {
    const double intervals_ms[] = {1, 3, 7, 15, 22};
    const int rounds = 20;
    std::vector<sample> samples;
    for (int round = 0; round < rounds; round++)
        for (double ms : intervals_ms) samples.push_back(take_sample(ms / 1000));

    std::vector<double> rates;
    for (const sample& s : samples) rates.push_back(s.rate());
    double rate = median(rates);
    std::printf("timer: median rate %.0f counts a second over %zu samples\n", rate, samples.size());
    bool mode3 = rate > 1.8e6;
    double nominal = mode3 ? 2 * 1193182.0 : 1193182.0;
    std::printf("timer: %s\n",
                mode3 ? "the count falls by 2 per clock (mode 3)" : "the count falls by 1 per clock");
    report(rate > 0.85 * nominal && rate < 1.15 * nominal, "channel 0 counts at the timer's clock rate");

    int agreeing = 0, wrapped = 0, wrapped_agreeing = 0;
    for (const sample& s : samples) {
        bool ok = agrees(s, rate);
        agreeing += ok;
        if (s.wrapped()) {
            wrapped++;
            wrapped_agreeing += ok;
        }
        if (!ok)
            std::printf("timer: off: %.3f ms, start %u, end %u, elapsed %u\n", s.seconds * 1000, s.start,
                        s.end, s.elapsed);
    }
    std::printf("timer: %d of %zu samples agree with the rate; %d of %d that passed through zero\n", agreeing,
                samples.size(), wrapped_agreeing, wrapped);
    report(agreeing * 10 >= static_cast<int>(samples.size()) * 9,
           "elapsed counts follow the time between latches");
    report(wrapped >= 3, "some intervals passed through zero");
    report(wrapped > 0 && wrapped_agreeing * 10 >= wrapped * 9, "intervals through zero give the same rate");

    // The median count of each interval grows with the interval.
    double previous = -1;
    bool grows = true;
    for (double ms : intervals_ms) {
        std::vector<double> counts;
        for (const sample& s : samples)
            if (s.seconds * 1000 >= ms && s.seconds * 1000 < ms + 1) counts.push_back(s.elapsed);
        double m = median(counts);
        std::printf("timer: %2.0f ms: median elapsed %.0f (%zu samples)\n", ms, m, counts.size());
        if (m <= previous) grows = false;
        previous = m;
    }
    report(grows, "elapsed counts grow with the interval");
}

void check_game_port() {
    read_joystick(joystick_buttons);
    std::printf("game port: buttons 0x%02X\n", static_cast<unsigned>(joystick.joy_a_x));
    report(joystick.joy_a_x == 0xF0, "no button reads as pressed");
    double t0 = now_seconds();
    read_joystick(joystick_axes);
    double seconds = now_seconds() - t0;
    std::printf("game port: axes %d %d %d %d in %.1f ms\n", joystick.joy_a_x, joystick.joy_a_y,
                joystick.joy_b_x, joystick.joy_b_y, seconds * 1000);
    report(joystick.joy_a_x == 0 && joystick.joy_a_y == 0 && joystick.joy_b_x == 0 && joystick.joy_b_y == 0,
           "every axis times out");
}

int check_all() {
    check_timer();
    check_game_port();
    std::printf("%s\n", failures ? "timer check failed" : "timer check passed");
    return failures ? 1 : 0;
}

const host::program timer_check = {
    "timer_check",
    "usage: timer_check\n"
    "Checks the interval timer and the game port on the ports that KX_HARDWARE\n"
    "chooses (sim or direct).\n",
    false};

}  // namespace

int main(int argc, char** argv) { return host::run(argc, argv, timer_check, check_all); }
