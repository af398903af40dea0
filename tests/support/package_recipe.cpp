/*
 * Assembles test packages from a package_recipe in a fixed order: image, fill, marker, table, gap,
 * each entry's body in entry order, then the trailer. The table holds each name with its NUL and a
 * 32-bit offset, then a NUL and the reserved end bytes; a raw table is copied verbatim instead.
 * Default offsets are computed so that each one points at its own body, and an entry may override
 * its own. point_past_end and the example recipe both rely on build_package.
 */
#include "tests/support/package_recipe.h"

#include "src/layout.h"
#include "tests/support/package_bytes.h"
#include "tests/support/test_files.h"

namespace sfx::test {
namespace {

std::string marker_of(const package_recipe& recipe) {
    return recipe.marker ? *recipe.marker : table_marker();
}

size_t table_size_of(const package_recipe& recipe) {
    if (recipe.raw_table) return recipe.raw_table->size();
    // Must count exactly what build_package writes for a table; if the two disagree, every default
    // offset misses its body.
    size_t size = static_cast<size_t>(sfx::END_RECORD_SIZE);
    for (const recipe_entry& entry : recipe.entries)
        size += entry.name.size() + 1 + static_cast<size_t>(sfx::OFFSET_FIELD_SIZE);
    return size;
}

}  // namespace

int32_t table_start_of(const package_recipe& recipe) {
    return static_cast<int32_t>(recipe.image.size() + recipe.fill.size() +
                                marker_of(recipe).size());
}

std::string build_package(const package_recipe& recipe) {
    std::string package = recipe.image + recipe.fill + marker_of(recipe);
    // A raw table gets no computed offsets, yet the entries' bodies are still appended after the
    // gap.
    if (recipe.raw_table) {
        package += *recipe.raw_table;
    } else {
        // Bodies start after everything before the table, the whole table and the gap.
        size_t body_offset = package.size() + table_size_of(recipe) + recipe.gap.size();
        for (const recipe_entry& entry : recipe.entries) {
            package += entry.name;
            package.push_back('\0');
            // body_offset advances even past an overridden entry, so later entries still point at
            // their own bodies.
            append_le32(package, entry.offset ? *entry.offset : static_cast<int32_t>(body_offset));
            body_offset += entry.body.size();
        }
        package.push_back('\0');
        package.append(reinterpret_cast<const char*>(recipe.end_reserved.data()),
                       recipe.end_reserved.size());
    }
    package += recipe.gap;
    for (const recipe_entry& entry : recipe.entries)
        package += entry.body;
    package += recipe.trailer;
    return package;
}

// Measures one full build: for a 1000-byte package and a `beyond` of 5, the entry points at 1005.
void point_past_end(package_recipe& recipe, size_t entry, int32_t beyond) {
    // An override does not change the package's length.
    recipe.entries[entry].offset = static_cast<int32_t>(build_package(recipe).size()) + beyond;
}

package_recipe recipe_behind_image(std::vector<recipe_entry> entries) {
    package_recipe recipe;
    recipe.image = std::string(300, 'I');
    recipe.entries = std::move(entries);
    return recipe;
}

const std::vector<int32_t>& example_package_sizes() {
    static const std::vector<int32_t> sizes = {147449, 47616, 956,    29,      306666,
                                               8192,   10752, 192781, 2317374, 5};
    return sizes;
}

package_recipe example_package_recipe() {
    package_recipe recipe;
    // An image sfxpack takes for a stub, with the false start of the vendor
    // half, followed by a NUL, at 27772.
    recipe.image = stub_like_image(35328);
    std::string vendor = sfx::marker_vendor;
    recipe.image.replace(27772, vendor.size() + 1, vendor + '\0');
    recipe.fill.assign(1536, '\0');
    static const char* const names[] = {"DATA1.CAB",    "SETUP.EXE",  "SETUP.INI",  "SETUP.LST",
                                        "LICENSE1.TXT", "README.TXT", "MANUAL.PDF", "DRIVER.SYS",
                                        "DATA.BIN",     "LAST.DAT"};
    // Name lengths 9, 9, 9, 9, 12, 10, 10, 10, 8, 8: the records start where
    // the example has them.
    const std::vector<int32_t>& sizes = example_package_sizes();
    // names holds ten entries, one per size, so sizes must not outnumber names.
    for (size_t i = 0; i < sizes.size(); ++i) {
        recipe_entry entry;
        entry.name = names[i];
        entry.body = patterned(static_cast<size_t>(sizes[i]), static_cast<unsigned>(i));
        recipe.entries.push_back(entry);
    }
    return recipe;
}

}  // namespace sfx::test
