// Tests of the simulated unit on its own: a unit stepped by hand, what it
// sends checked for framing and checksum by code that is not the unit's own.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "simunit.h"

// "$" + body + "*hh\r\n".
inline std::string Framed(const std::string& body) {
    int sum = 0;
    for (char c : body) sum ^= (unsigned char)c;
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// The lines of text, each checked to be whole, framed, with a correct
// upper-case checksum and within the unit's line length.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated output: " << text.substr(start);
        if (end == std::string::npos) break;
        std::string line = text.substr(start, end - start);
        start = end + 2;
        EXPECT_GE(line.size(), 4u);
        if (line.size() < 4) continue;
        EXPECT_EQ(line[0], '$') << line;
        EXPECT_EQ(line[line.size() - 3], '*') << line;
        int sum = 0;
        for (size_t i = 1; i + 3 < line.size(); i++) sum ^= (unsigned char)line[i];
        char want[3];
        snprintf(want, sizeof want, "%02X", sum);
        EXPECT_EQ(line.substr(line.size() - 2), want) << line;
        EXPECT_LE(line.size(), 253u) << line;
        lines.push_back(line);
    }
    return lines;
}

// The sentence number of a "$PXKRG" line; -1 for any other line.
inline int IdOf(const std::string& line) {
    return line.compare(0, 7, "$PXKRG,") == 0 ? atoi(line.c_str() + 7) : -1;
}

// A simulated unit of a model, stepped by the test's own clock.
struct SimTestUnit {
    SimUnit* u;
    double now = 0;
    explicit SimTestUnit(const char* model) {
        char err[160];
        u = SimUnitCreate(model, err, sizeof err);
        EXPECT_NE(u, nullptr) << model << ": " << err;
        Step(0);
    }
    ~SimTestUnit() { SimUnitDestroy(u); }
    SimTestUnit(const SimTestUnit&) = delete;
    SimTestUnit& operator=(const SimTestUnit&) = delete;
    void Send(const std::string& bytes) { SimUnitInput(u, bytes.data(), (int)bytes.size()); }
    // Everything the unit sends up to time t, with a small buffer to exercise "call again".
    std::string Step(double t) {
        std::string all;
        char buf[100];
        int n;
        now = t;
        while ((n = SimUnitStep(u, t, buf, sizeof buf)) > 0) all.append(buf, n);
        return all;
    }
    std::vector<std::string> Lines(double t) { return SplitLines(Step(t)); }
    std::vector<std::string> Query(int id) {
        char q[16];
        snprintf(q, sizeof q, "CDGPQ,%03d", id);
        Send(Framed(q));
        return Lines(now);
    }
};
