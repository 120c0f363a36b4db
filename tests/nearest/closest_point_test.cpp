// The closest point of one triangle, against brute force.
#include "nearest/closest_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using nearest::Point;

Point combine(const Point &a, const Point &b, const Point &c, double wa, double wb, double wc) {
    return {wa * a[0] + wb * b[0] + wc * c[0], wa * a[1] + wb * b[1] + wc * c[1], wa * a[2] + wb * b[2] + wc * c[2]};
}

double squared(const Point &u, const Point &v) {
    return (u[0] - v[0]) * (u[0] - v[0]) + (u[1] - v[1]) * (u[1] - v[1]) + (u[2] - v[2]) * (u[2] - v[2]);
}

// The brute force: the nearest of a dense barycentric lattice over the
// triangle, edges and corners included. Its answer is never nearer than the
// true one and at most half a lattice step farther.
double lattice_squared_distance(const Point &p, const Point &a, const Point &b, const Point &c, int steps) {
    double best = 1e300;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j) {
            const double wb = double(i) / steps, wc = double(j) / steps;
            best = std::min(best, squared(p, combine(a, b, c, 1 - wb - wc, wb, wc)));
        }
    return best;
}

double longest_edge(const Point &a, const Point &b, const Point &c) {
    return std::sqrt(std::max({squared(a, b), squared(b, c), squared(c, a)}));
}

void expect_closest(const Point &p, const Point &a, const Point &b, const Point &c, const char *what) {
    SCOPED_TRACE(what);
    const nearest::TrianglePoint found = nearest::closest_point_on_triangle(p, a, b, c);
    // The answer is a point of the triangle, at the distance it states.
    for (double w : found.weights) {
        EXPECT_GE(w, -1e-12);
        EXPECT_LE(w, 1 + 1e-12);
    }
    EXPECT_NEAR(found.weights[0] + found.weights[1] + found.weights[2], 1.0, 1e-12);
    const Point at = combine(a, b, c, found.weights[0], found.weights[1], found.weights[2]);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(found.point[axis], at[axis], 1e-9);
    EXPECT_NEAR(found.squared_distance, squared(p, found.point), 1e-9);
    // No point of the lattice is nearer, and the nearest of it is at most
    // half a step of the lattice farther.
    const int steps = 400;
    const double lattice = std::sqrt(lattice_squared_distance(p, a, b, c, steps));
    const double distance = std::sqrt(found.squared_distance);
    EXPECT_LE(distance, lattice + 1e-9);
    EXPECT_GE(distance, lattice - longest_edge(a, b, c) / steps);
}

struct NamedCase {
    const char *name;
    Point p;
};

TEST(ClosestPointOnTriangle, EachRegionOfTheTriangle) {
    const Point a{0, 0, 0}, b{4, 0, 0}, c{0, 3, 0};
    const NamedCase cases[] = {
        {"beyond corner a", {-1, -1, 0.5}}, {"beyond corner b", {6, -1, -2}}, {"beyond corner c", {-0.5, 5, 1}},
        {"beside edge ab", {2, -1, 1}},     {"beside edge bc", {3, 3, -1}},   {"beside edge ca", {-2, 1.5, 0}},
        {"above the face", {1, 1, 5}},      {"below the face", {1, 1, -5}},   {"on the face", {1, 0.5, 0}},
        {"on an edge", {2, 0, 0}},          {"on a corner", {4, 0, 0}},
    };
    for (const NamedCase &test : cases)
        expect_closest(test.p, a, b, c, test.name);
}

TEST(ClosestPointOnTriangle, FaceRegionGivesTheFootOfThePerpendicular) {
    const nearest::TrianglePoint found = nearest::closest_point_on_triangle({1, 1, 5}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    EXPECT_NEAR(found.point[0], 1, 1e-12);
    EXPECT_NEAR(found.point[1], 1, 1e-12);
    EXPECT_NEAR(found.point[2], 0, 1e-12);
    EXPECT_NEAR(found.weights[1], 0.25, 1e-12);
    EXPECT_NEAR(found.weights[2], 0.25, 1e-12);
    EXPECT_NEAR(found.squared_distance, 25, 1e-12);
}

TEST(ClosestPointOnTriangle, TrianglesWithoutArea) {
    const Point p{1, 2, 0.5};
    struct Degenerate {
        const char *name;
        Point a, b, c;
    };
    const Degenerate cases[] = {
        {"collinear corners", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}},
        {"collinear, middle corner last", {0, 0, 0}, {3, 3, 3}, {1, 1, 1}},
        {"two corners at one place", {0, 0, 0}, {0, 0, 0}, {2, 0, 1}},
        {"all corners at one place", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Degenerate &test : cases)
        expect_closest(p, test.a, test.b, test.c, test.name);
}

TEST(ClosestPointOnTriangle, RandomTrianglesAgainstBruteForce) {
    std::mt19937 engine(15);
    auto coordinate = [&engine](double range) { return (engine() / double(engine.max()) * 2 - 1) * range; };
    for (int round = 0; round < 300; ++round) {
        // Every fourth triangle is a thin sliver, where rounding is hardest.
        const Point a{coordinate(1), coordinate(1), coordinate(1)};
        const Point b{coordinate(1), coordinate(1), coordinate(1)};
        Point c{coordinate(1), coordinate(1), coordinate(1)};
        if (round % 4 == 3)
            c = combine(a, b, c, 0.5, 0.5 - 1e-6, 1e-6);
        const Point p{coordinate(2), coordinate(2), coordinate(2)};
        expect_closest(p, a, b, c, ("random triangle " + std::to_string(round)).c_str());
    }
}

} // namespace
