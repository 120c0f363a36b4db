#include "host/polygon_triangulation.h"

#include <cmath>
#include <cstddef>

namespace host {
namespace {

struct Point {
    double x, y;
};

double cross(const Point &a, const Point &b, const Point &c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

void fan(const std::vector<int> &ring, std::vector<int> &triangles) {
    for (std::size_t i = 1; i + 1 < ring.size(); ++i)
        triangles.insert(triangles.end(), {ring[0], ring[i], ring[i + 1]});
}

// The plane is the one across the largest component of the Newell normal;
// the projection is mirrored when needed so that the outline runs
// counter-clockwise. False for an outline without area.
bool project(const std::vector<std::array<double, 3>> &corners, std::vector<Point> &points) {
    double normal[3] = {0.0, 0.0, 0.0};
    std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto &a = corners[i];
        const auto &b = corners[(i + 1) % n];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int axis = 0;
    for (int candidate = 1; candidate < 3; ++candidate)
        if (std::fabs(normal[candidate]) > std::fabs(normal[axis]))
            axis = candidate;
    if (!(std::fabs(normal[axis]) > 0.0))
        return false;
    int u = (axis + 1) % 3;
    int v = (axis + 2) % 3;
    double mirror = normal[axis] > 0.0 ? 1.0 : -1.0;
    points.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        points[i] = {corners[i][u], corners[i][v] * mirror};
    return true;
}

int sign(double value) { return (value > 0.0) - (value < 0.0); }

// Every turn to the left, and the edge directions sweep round once: an
// outline that winds more than once (a pentagram) turns left everywhere too.
bool is_convex(const std::vector<Point> &points) {
    std::size_t n = points.size();
    int x_changes = 0, y_changes = 0;
    int first_x = 0, first_y = 0, last_x = 0, last_y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point &a = points[i];
        const Point &b = points[(i + 1) % n];
        const Point &c = points[(i + 2) % n];
        if (cross(a, b, c) < 0.0)
            return false;
        int sx = sign(b.x - a.x);
        int sy = sign(b.y - a.y);
        if (sx != 0) {
            if (last_x != 0 && sx != last_x)
                ++x_changes;
            if (first_x == 0)
                first_x = sx;
            last_x = sx;
        }
        if (sy != 0) {
            if (last_y != 0 && sy != last_y)
                ++y_changes;
            if (first_y == 0)
                first_y = sy;
            last_y = sy;
        }
    }
    if (last_x != 0 && first_x != last_x)
        ++x_changes;
    if (last_y != 0 && first_y != last_y)
        ++y_changes;
    return x_changes <= 2 && y_changes <= 2;
}

bool same_point(const Point &a, const Point &b) { return a.x == b.x && a.y == b.y; }

bool inside_or_on(const Point &p, const Point &a, const Point &b, const Point &c) {
    return cross(a, b, p) >= 0.0 && cross(b, c, p) >= 0.0 && cross(c, a, p) >= 0.0;
}

class EarClipper {
public:
    EarClipper(const std::vector<Point> &points) : points_(points) {
        std::size_t n = points.size();
        // Ear clipping is quadratic or worse in the corner count; a file can
        // hold surfaces of tens of thousands of corners, so the point tests
        // are budgeted and what is left when the budget runs out is fanned.
        // Real polygons need a small fraction of it.
        budget_ = 1000000 + 256 * static_cast<long long>(n);
        previous_.resize(n);
        next_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            previous_[i] = static_cast<int>((i + n - 1) % n);
            next_[i] = static_cast<int>((i + 1) % n);
        }
        remaining_ = n;
    }

    void run(std::vector<int> &triangles) {
        int current = 0;
        std::size_t stalled = 0;
        while (remaining_ > 3) {
            if (budget_ <= 0) {
                fan_rest(current, triangles);
                return;
            }
            if (is_ear(current)) {
                current = clip(current, triangles);
                stalled = 0;
                continue;
            }
            current = next_[current];
            if (++stalled < remaining_)
                continue;
            // No proper ear: a corner on the line of its neighbours can go
            // without changing the area; failing that the outline crosses
            // itself and the rest is fanned.
            int flat = find_flat_corner(current);
            if (flat >= 0) {
                current = clip(flat, triangles);
                stalled = 0;
                continue;
            }
            fan_rest(current, triangles);
            return;
        }
        triangles.insert(triangles.end(), {previous_[current], current, next_[current]});
    }

private:
    void fan_rest(int start, std::vector<int> &triangles) const {
        std::vector<int> ring;
        int corner = start;
        do {
            ring.push_back(corner);
            corner = next_[corner];
        } while (corner != start);
        fan(ring, triangles);
    }

    bool is_ear(int corner) {
        const Point &a = points_[previous_[corner]];
        const Point &b = points_[corner];
        const Point &c = points_[next_[corner]];
        if (!(cross(a, b, c) > 0.0))
            return false;
        for (int other = next_[next_[corner]]; other != previous_[corner]; other = next_[other]) {
            --budget_;
            const Point &p = points_[other];
            if (same_point(p, a) || same_point(p, b) || same_point(p, c))
                continue;
            if (inside_or_on(p, a, b, c))
                return false;
        }
        return true;
    }

    int find_flat_corner(int start) {
        int corner = start;
        do {
            --budget_;
            if (cross(points_[previous_[corner]], points_[corner], points_[next_[corner]]) == 0.0)
                return corner;
            corner = next_[corner];
        } while (corner != start);
        return -1;
    }

    int clip(int corner, std::vector<int> &triangles) {
        int before = previous_[corner];
        int after = next_[corner];
        triangles.insert(triangles.end(), {before, corner, after});
        next_[before] = after;
        previous_[after] = before;
        --remaining_;
        return after;
    }

    const std::vector<Point> &points_;
    std::vector<int> previous_;
    std::vector<int> next_;
    std::size_t remaining_ = 0;
    long long budget_ = 0;
};

} // namespace

void triangulate_polygon(const std::vector<std::array<double, 3>> &corners, std::vector<int> &triangles) {
    std::size_t n = corners.size();
    if (n < 3)
        return;
    std::vector<int> ring(n);
    for (std::size_t i = 0; i < n; ++i)
        ring[i] = static_cast<int>(i);
    std::vector<Point> points;
    if (n == 3 || !project(corners, points) || is_convex(points)) {
        fan(ring, triangles);
        return;
    }
    EarClipper(points).run(triangles);
}

} // namespace host
