#include "finishing/edge_padding.h"

#include "finishing/seam_padding.h"
#include "host/concurrent_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>

namespace finishing {
namespace {

int colour_bytes(const host::Image &image) { return std::min(image.depth, 3); }

// The smallest colour byte of pixel i: the white left in it by the coverage bake.
int white_share(const host::Image &coverage, std::size_t i) {
    const unsigned char *p = &coverage.pixels[i * coverage.depth];
    return *std::min_element(p, p + colour_bytes(coverage));
}

// Calls visit(neighbour index) for each of the up to eight neighbours of pixel (x, y).
template <typename Visit>
void for_each_neighbour(int width, int height, int x, int y, Visit visit) {
    for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= height)
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            if ((dx == 0 && dy == 0) || nx < 0 || nx >= width)
                continue;
            visit(static_cast<std::size_t>(ny) * width + nx);
        }
    }
}

} // namespace

std::vector<unsigned char> painted_shares(const host::Image &coverage, unsigned threads) {
    const std::size_t count = static_cast<std::size_t>(coverage.width) * coverage.height;
    std::vector<unsigned char> shares(count, 0);
    host::run_in_ranges(count, threads, 1 << 16, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            shares[i] = static_cast<unsigned char>(255 - white_share(coverage, i));
    });
    return shares;
}

void unwhiten(host::Image &image, const host::Image &coverage, const std::vector<unsigned char> &shares,
              unsigned threads) {
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    host::run_in_ranges(count, threads, 1 << 16, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            if (!shares[i])
                continue;
            // (v - (1 - p) 255) / p with (1 - p) 255 = w, so (v - w) 255 / (255 - w).
            const long white = white_share(coverage, i);
            const long divisor = 255 - white;
            unsigned char *pixel = &image.pixels[i * image.depth];
            for (int channel = 0; channel < image.depth; ++channel) {
                const long numerator = (pixel[channel] - white) * 255;
                const long rounded = numerator <= 0 ? 0 : (2 * numerator + divisor) / (2 * divisor);
                pixel[channel] = static_cast<unsigned char>(std::min(rounded, 255L));
            }
        }
    });
}

void extend_known_pixels(host::Image &image, std::vector<unsigned char> &known, int passes, unsigned threads) {
    const int width = image.width, height = image.height, depth = image.depth;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (passes <= 0 || count == 0)
        return;
    // A round's values depend only on what was known before it, so its
    // pixels share out freely. The rows are cut into bands, each with a
    // frontier of its own: a band writes only its own rows' pixels and marks,
    // so every step of a round runs on all cores, with the same pixels for
    // any count.
    const std::size_t bands = host::range_count(static_cast<std::size_t>(height), threads, 16);
    const auto first_row = [&](std::size_t band) { return band * static_cast<std::size_t>(height) / bands; };
    const auto each_band = [&](const std::function<void(std::size_t)> &work) {
        host::run_in_ranges(bands, threads, 1, [&](std::size_t first, std::size_t last) {
            for (std::size_t band = first; band < last; ++band)
                work(band);
        });
    };
    std::vector<unsigned char> queued(count, 0);
    std::vector<std::vector<std::size_t>> frontier(bands), next(bands);
    std::vector<std::vector<unsigned char>> filled(bands);
    each_band([&](std::size_t band) {
        for (std::size_t i = first_row(band) * width; i < first_row(band + 1) * width; ++i) {
            if (known[i])
                continue;
            bool touches_known = false;
            for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                               [&](std::size_t n) { touches_known = touches_known || known[n]; });
            if (touches_known) {
                queued[i] = 1;
                frontier[band].push_back(i);
            }
        }
    });

    const auto any_left = [&] {
        return std::any_of(frontier.begin(), frontier.end(), [](const auto &band) { return !band.empty(); });
    };
    for (int pass = 0; pass < passes && any_left(); ++pass) {
        // Every value first, from what was known before the round.
        each_band([&](std::size_t band) {
            filled[band].assign(frontier[band].size() * depth, 0);
            for (std::size_t f = 0; f < frontier[band].size(); ++f) {
                const std::size_t i = frontier[band][f];
                unsigned sums[4] = {0, 0, 0, 0};
                unsigned neighbours = 0;
                for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                                   [&](std::size_t n) {
                                       if (!known[n])
                                           return;
                                       ++neighbours;
                                       for (int channel = 0; channel < depth; ++channel)
                                           sums[channel] += image.pixels[n * depth + channel];
                                   });
                for (int channel = 0; channel < depth; ++channel)
                    filled[band][f * depth + channel] =
                        static_cast<unsigned char>((sums[channel] + neighbours / 2) / neighbours);
            }
        });
        // Then each band's own pixels become known, and its next frontier is
        // what its own rows hold next to this round's pixels, its own or its
        // neighbour bands'.
        each_band([&](std::size_t band) {
            for (std::size_t f = 0; f < frontier[band].size(); ++f) {
                std::copy_n(&filled[band][f * depth], depth, &image.pixels[frontier[band][f] * depth]);
                known[frontier[band][f]] = 1;
            }
            const std::size_t begin = first_row(band) * width, end = first_row(band + 1) * width;
            next[band].clear();
            for (std::size_t other = band > 0 ? band - 1 : 0; other < std::min(bands, band + 2); ++other)
                for (std::size_t i : frontier[other])
                    for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                                       [&](std::size_t n) {
                                           if (n >= begin && n < end && !known[n] && !queued[n]) {
                                               queued[n] = 1;
                                               next[band].push_back(n);
                                           }
                                       });
        });
        frontier.swap(next);
    }
}

namespace {

// Partly painted pixels, most painted first: the recovered colour, good to
// 1 / p levels, counts in proportion to p against the mean of the island's
// pixels around it already settled (wholly painted, or more painted than
// this one), so the error stays near a level where the recovery alone would
// give 1 / p. Pixels with no island (island -1) stay as recovered.
void weigh_partly_painted(host::Image &baked, const std::vector<unsigned char> &shares,
                          const std::vector<unsigned char> &known, const std::vector<int> &island, unsigned threads) {
    const int width = baked.width, height = baked.height, depth = baked.depth;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // The pixels sorted by share in ranges on every core; each share's list
    // is then its ranges' lists in order, so in pixel order.
    constexpr std::size_t least = 1 << 16;
    std::vector<std::vector<std::vector<std::size_t>>> ranges(host::range_count(count, threads, least),
                                                              std::vector<std::vector<std::size_t>>(256));
    std::vector<unsigned char> settled(count, 0);
    host::run_in_numbered_ranges(count, threads, least, [&](std::size_t part, std::size_t begin, std::size_t end) {
        std::vector<std::vector<std::size_t>> &by_share = ranges[part];
        for (std::size_t i = begin; i < end; ++i) {
            if (!known[i])
                continue;
            if (shares[i] == 255 || island[i] < 0)
                settled[i] = 1;
            else
                by_share[shares[i]].push_back(i);
        }
    });
    for (int share = 254; share > 0; --share)
        for (const std::vector<std::vector<std::size_t>> &by_share : ranges)
            for (std::size_t i : by_share[static_cast<std::size_t>(share)]) {
                unsigned sums[4] = {0, 0, 0, 0}, neighbours = 0;
                for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                                   [&](std::size_t n) {
                                       if (!settled[n] || island[n] != island[i])
                                           return;
                                       ++neighbours;
                                       for (int channel = 0; channel < depth; ++channel)
                                           sums[channel] += baked.pixels[n * depth + channel];
                                   });
                settled[i] = 1;
                if (!neighbours)
                    continue;
                const double p = share / 255.0;
                for (int channel = 0; channel < depth; ++channel) {
                    const double around = static_cast<double>(sums[channel]) / neighbours;
                    baked.pixels[i * depth + channel] = static_cast<unsigned char>(
                        std::lround(p * baked.pixels[i * depth + channel] + (1 - p) * around));
                }
            }
}

// Pixels that two islands' paint may share, and touched pixels left
// unpainted: each from its owner's side, a ring at a time, every value of a
// ring taken from pixels known before it; they then count as known, of their
// owner's island. What the owner's side cannot reach keeps the colour
// recovered from the mix, if any was painted.
void take_owners_side(host::Image &baked, const std::vector<unsigned char> &shares, const IslandPixels &islands,
                      std::vector<unsigned char> &known, std::vector<int> &island, unsigned threads) {
    const int width = baked.width, height = baked.height, depth = baked.depth;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Gathered in ranges on every core, joined in pixel order.
    constexpr std::size_t least = 1 << 16;
    std::vector<std::vector<std::size_t>> waiting_parts(host::range_count(count, threads, least));
    host::run_in_numbered_ranges(count, threads, least, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (!known[i] && islands.owner[i] >= 0)
                waiting_parts[part].push_back(i);
    });
    std::vector<std::size_t> waiting;
    for (const std::vector<std::size_t> &part : waiting_parts)
        waiting.insert(waiting.end(), part.begin(), part.end());
    std::vector<std::size_t> still, resolved;
    std::vector<unsigned char> values;
    // Owner's pixels lie a ring or two away; the bound keeps a chain of thin
    // islands from costing a scan per pixel of its length.
    for (int ring = 0; ring < 8 && !waiting.empty(); ++ring) {
        still.clear();
        resolved.clear();
        values.clear();
        // A ring reads only what was known before it: its pixels share out
        // freely, and the parts are joined in order.
        struct Part {
            std::vector<std::size_t> still, resolved;
            std::vector<unsigned char> values;
        };
        std::vector<Part> parts(host::range_count(waiting.size(), threads, 1 << 12));
        host::run_in_numbered_ranges(
            waiting.size(), threads, 1 << 12, [&](std::size_t number, std::size_t first, std::size_t last) {
                Part &part = parts[number];
                for (std::size_t w = first; w < last; ++w) {
                    const std::size_t i = waiting[w];
                    const int owner = islands.owner[i];
                    unsigned sums[4] = {0, 0, 0, 0}, neighbours = 0;
                    for_each_neighbour(width, height, static_cast<int>(i % width), static_cast<int>(i / width),
                                       [&](std::size_t n) {
                                           if (!known[n] || island[n] != owner)
                                               return;
                                           ++neighbours;
                                           for (int channel = 0; channel < depth; ++channel)
                                               sums[channel] += baked.pixels[n * depth + channel];
                                       });
                    if (!neighbours) {
                        part.still.push_back(i);
                        continue;
                    }
                    part.resolved.push_back(i);
                    for (int channel = 0; channel < depth; ++channel)
                        part.values.push_back(
                            static_cast<unsigned char>((sums[channel] + neighbours / 2) / neighbours));
                }
            });
        for (const Part &part : parts) {
            still.insert(still.end(), part.still.begin(), part.still.end());
            resolved.insert(resolved.end(), part.resolved.begin(), part.resolved.end());
            values.insert(values.end(), part.values.begin(), part.values.end());
        }
        if (resolved.empty())
            break;
        for (std::size_t k = 0; k < resolved.size(); ++k) {
            std::copy_n(&values[k * depth], depth, &baked.pixels[resolved[k] * depth]);
            known[resolved[k]] = 1;
            island[resolved[k]] = islands.owner[resolved[k]];
        }
        waiting.swap(still);
    }
    for (std::size_t i : waiting)
        if (shares[i])
            known[i] = 1;
}

} // namespace

bool pad_edges(host::Image &baked, host::Image coverage, IslandPixels islands, int passes, std::string &error,
               const host::Mesh *across_seams, std::vector<unsigned char> *reached, unsigned threads) {
    if (baked.width != coverage.width || baked.height != coverage.height || baked.depth != coverage.depth ||
        baked.depth < 1 || baked.depth > 4) {
        error = "the coverage bake does not match the bake in size or bytes per pixel";
        return false;
    }
    if (islands.width != baked.width || islands.height != baked.height) {
        error = "the island map does not match the bake in size";
        return false;
    }
    const std::vector<unsigned char> shares = painted_shares(coverage, threads);
    unwhiten(baked, coverage, shares, threads);
    std::vector<unsigned char>().swap(coverage.pixels);
    const std::size_t count = static_cast<std::size_t>(baked.width) * baked.height;

    // Whose paint each known pixel holds: one island's alone (its number), or
    // -1 for paint no island of the map accounts for.
    std::vector<unsigned char> known(count, 0);
    std::vector<int> island(count, -1);
    // A pixel one island covers wholly holds that island's paint alone
    // however near another comes: its exact pass is drawn over every grown one.
    host::run_in_ranges(count, threads, 1 << 16, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            if (!shares[i])
                continue;
            if (islands.touching[i] == 1 && islands.owner_points[i] == 16) {
                known[i] = 1;
                island[i] = islands.owner[i];
            } else if (islands.reaching[i] <= 1) {
                known[i] = 1;
                island[i] = islands.reacher[i];
            }
        }
    });

    // Only the owners are read from here on.
    std::vector<std::uint8_t>().swap(islands.owner_points);
    std::vector<std::uint8_t>().swap(islands.touching);
    std::vector<int>().swap(islands.reacher);
    std::vector<std::uint8_t>().swap(islands.reaching);

    weigh_partly_painted(baked, shares, known, island, threads);
    take_owners_side(baked, shares, islands, known, island, threads);
    // What is left painted lies outside every island, where two islands'
    // grown paint met: it keeps the colour recovered from the mix and, like
    // any painted pixel, seeds the gutter fill.
    host::run_in_ranges(count, threads, 1 << 16, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            known[i] = known[i] || shares[i];
    });

    if (across_seams)
        fill_across_seams(baked, known, *across_seams, islands, passes);
    extend_known_pixels(baked, known, passes, threads);
    if (reached)
        *reached = std::move(known);
    return true;
}

} // namespace finishing
