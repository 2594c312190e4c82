// Text: disp sprintf fprintf num2str strcmp.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "builtins.h"
#include "display.h"
#include "format.h"

namespace qxsh {

namespace {

// Arguments of a format as items: a char array is one text, other arrays give their elements.
std::vector<FormatItem> itemsOf(const std::vector<Value>& args, size_t from) {
    std::vector<FormatItem> items;
    for (size_t i = from; i < args.size(); ++i) {
        Value v = toFull(args[i]);
        qxClassID c = classOf(v.get());
        if (c == qxCHAR_CLASS) {
            FormatItem it;
            it.isText = true;
            it.text = qxArrayToStdString(v.get());
            items.push_back(it);
        } else if (isArithClass(c)) {
            size_t n = numelOf(v.get());
            for (size_t k = 0; k < n; ++k) {
                FormatItem it;
                it.number = realAt(v.get(), k);
                items.push_back(it);
            }
        } else {
            raise("Quivex:sprintf:InvalidInputType", "Only numeric, logical and text arguments can be formatted; got %s.",
                  className(v.get()).c_str());
        }
    }
    return items;
}

// A number the way num2str writes it: integers exactly, others with at least five significant
// digits (more for large magnitudes).
std::string numberText(const qxArray* a, size_t i, const std::string& fmt) {
    long double re = realAt(a, i);
    if (!fmt.empty()) {
        FormatItem it;
        it.number = re;
        return formatItems(fmt, {it});
    }
    auto one = [&](long double v) -> std::string {
        if (std::isnan(v)) return "NaN";
        if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
        if (v == std::floor(v) && std::fabs(v) < 1e15L) return formatInteger(v);
        if (isIntegerClass(classOf(a))) return formatInteger(v);
        double d = static_cast<double>(v);
        int digits = std::max(static_cast<int>(std::floor(std::log10(std::fabs(d)))) + 5, 5);
        if (classOf(a) == qxSINGLE_CLASS) digits = std::min(digits, 8);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", std::min(digits, 16), d);
        return buf;
    };
    std::string s = one(re);
    if (a->pi) {
        long double im = imagAt(a, i);
        s += (std::signbit(static_cast<double>(im)) ? "-" : "+") + one(std::fabs(im)) + "i";
    }
    return s;
}

}  // namespace

std::string formatted(const std::vector<Value>& args, size_t fmtAt, const char* fn) {
    std::string fmt = textArg(args, fmtAt, fn);
    try {
        return formatItems(fmt, itemsOf(args, fmtAt + 1));
    } catch (const std::invalid_argument& e) {
        raise("Quivex:sprintf:invalidFormat", "%s", e.what());
    }
}

void registerTextBuiltins(Interp& in) {
    in.define("disp", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 1, 1);
        writeOut(dispText(a[0]));
        return {};
    });
    in.define("sprintf", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 1, 100000);
        return {makeString(formatted(a, 0, "sprintf"))};
    });
    // fprintf(fmt, ...) or fprintf(fid, fmt, ...) with fid 1 (output) or 2 (error output).
    in.define("fprintf", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 1, 100000);
        if (classOf(a[0].get()) != qxCHAR_CLASS) {
            double fid = scalarOf(a[0].get(), "The file identifier");
            if (fid != 1 && fid != 2) raise("Quivex:fprintf:badFid", "Only file identifiers 1 and 2 are supported.");
            std::string s = formatted(a, 1, "fprintf");
            if (fid == 1) writeOut(s);
            else {
                std::fflush(stdout);
                std::fwrite(s.data(), 1, s.size(), stderr);
            }
            return {};
        }
        writeOut(formatted(a, 0, "fprintf"));
        return {};
    });
    in.define("num2str", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 1, 2);
        Value x = toFull(a[0]);
        if (classOf(x.get()) == qxCHAR_CLASS) return {x};
        if (!isArithClass(classOf(x.get()))) raise("Quivex:num2str:nonNumericInput", "Input to num2str must be numeric.");
        std::string fmt;
        if (a.size() == 2) {
            if (classOf(a[1].get()) == qxCHAR_CLASS) fmt = textOf(a[1].get());
            else {
                double digits = scalarOf(a[1].get(), "The precision");
                if (!(digits >= 1 && digits <= 100) || digits != std::floor(digits))
                    raise("Quivex:num2str:badPrecision", "The precision must be a whole number from 1 to 100.");
                fmt = "%." + std::to_string(static_cast<int>(digits)) + "g";
            }
        }
        Dims d = dimsOf(x.get());
        if (d.size() > 2) raise("Quivex:num2str:ndims", "num2str takes two-dimensional arrays.");
        size_t m = d[0], n = d[1];
        std::vector<std::string> rows(m);
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j < n; ++j) rows[i] += (j ? "  " : "") + numberText(x.get(), i + j * m, fmt);
        if (m == 1) return {makeString(rows[0])};
        size_t width = 0;
        for (auto& r : rows) width = std::max(width, r.size());
        Value c = makeNumeric({m, width}, qxCHAR_CLASS);
        qxChar* p = qxGetChars(c.get());
        for (size_t i = 0; i < m; ++i) {
            std::string r = std::string(width - rows[i].size(), ' ') + rows[i];
            for (size_t j = 0; j < width; ++j) p[i + j * m] = static_cast<unsigned char>(r[j]);
        }
        return {c};
    });
    in.define("strcmp", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 2, 2);
        auto same = [](const qxArray* x, const qxArray* y) {
            if (!x || !y || classOf(x) != qxCHAR_CLASS || classOf(y) != qxCHAR_CLASS) return false;
            if (dimsOf(x) != dimsOf(y)) return false;
            size_t n = numelOf(x);
            const qxChar* p = qxGetChars(x);
            const qxChar* q = qxGetChars(y);
            for (size_t i = 0; i < n; ++i)
                if (p[i] != q[i]) return false;
            return true;
        };
        const qxArray* x = a[0].get();
        const qxArray* y = a[1].get();
        bool xc = classOf(x) == qxCELL_CLASS, yc = classOf(y) == qxCELL_CLASS;
        if (!xc && !yc) return {makeLogical(same(x, y))};
        const qxArray* cellArg = xc ? x : y;
        if (xc && yc && numelOf(x) != 1 && numelOf(y) != 1 && dimsOf(x) != dimsOf(y))
            raise("Quivex:strcmp:InputsSizeMismatch", "Inputs must be the same size or either one can be a scalar.");
        if (xc && yc && numelOf(x) == 1) cellArg = y;
        Value r = makeNumeric(dimsOf(cellArg), qxLOGICAL_CLASS);
        size_t n = numelOf(cellArg);
        for (size_t i = 0; i < n; ++i) {
            const qxArray* p = xc ? qxGetCell_730(x, numelOf(x) == 1 ? 0 : i) : x;
            const qxArray* q = yc ? qxGetCell_730(y, numelOf(y) == 1 ? 0 : i) : y;
            static_cast<uint8_t*>(r->pr)[i] = same(p, q);
        }
        return {r};
    });
}

}  // namespace qxsh
