// Basic blocks and immediate post-dominators of lowered code. A conditional branch records in
// its aux field the pc where its two sides rejoin (the leader of its immediate post-dominator),
// or kNoPc when they only meet at the function's exit.
#include <algorithm>

#include "function_lowering.h"

namespace ptx::lower {

void computeControlFlow(std::vector<Inst>& code, const std::vector<FunctionLowering::Term>& term,
                        const std::vector<uint32_t>& target) {
    using Term = FunctionLowering::Term;
    const uint32_t n = uint32_t(code.size());
    if (n == 0) return;
    std::vector<uint8_t> leader(n, 0);
    leader[0] = 1;
    for (uint32_t i = 0; i < n; ++i) {
        if (term[i] == Term::CondBranch || term[i] == Term::Branch) leader[target[i]] = 1;
        if (term[i] != Term::None && i + 1 < n) leader[i + 1] = 1;
    }
    std::vector<uint32_t> blockOf(n), start;
    for (uint32_t i = 0; i < n; ++i) {
        if (leader[i]) start.push_back(i);
        blockOf[i] = uint32_t(start.size() - 1);
        if (leader[i]) code[i].flags |= ir::kLeader;
    }
    const uint32_t nb = uint32_t(start.size());
    const uint32_t exitNode = nb;
    std::vector<std::vector<uint32_t>> succ(nb + 1), pred(nb + 1);
    for (uint32_t b = 0; b < nb; ++b) {
        uint32_t last = (b + 1 < nb ? start[b + 1] : n) - 1;
        auto add = [&](uint32_t s) { succ[b].push_back(s); pred[s].push_back(b); };
        switch (term[last]) {
            case Term::Branch: add(blockOf[target[last]]); break;
            case Term::CondBranch:
                add(blockOf[target[last]]);
                if (last + 1 < n) add(blockOf[last + 1]); else add(exitNode);
                break;
            case Term::Stop: add(exitNode); break;
            case Term::CondStop:
                add(exitNode);
                if (last + 1 < n) add(blockOf[last + 1]); else add(exitNode);
                break;
            case Term::None:
                if (last + 1 < n) add(blockOf[last + 1]); else add(exitNode);
                break;
        }
    }
    // Post-dominators: dominators of the reversed graph rooted at the exit node.
    std::vector<uint32_t> order;  // postorder of the reversed graph
    std::vector<uint32_t> po(nb + 1, ir::kNoPc);
    {
        std::vector<uint8_t> seen(nb + 1, 0);
        std::vector<std::pair<uint32_t, size_t>> st;
        st.push_back({exitNode, 0});
        seen[exitNode] = 1;
        while (!st.empty()) {
            auto& [v, k] = st.back();
            if (k < pred[v].size()) {
                uint32_t w = pred[v][k++];
                if (!seen[w]) {
                    seen[w] = 1;
                    st.push_back({w, 0});
                }
            } else {
                po[v] = uint32_t(order.size());
                order.push_back(v);
                st.pop_back();
            }
        }
    }
    std::vector<uint32_t> idom(nb + 1, ir::kNoPc);
    idom[exitNode] = exitNode;
    auto intersect = [&](uint32_t a, uint32_t b) {
        while (a != b) {
            while (po[a] < po[b]) a = idom[a];
            while (po[b] < po[a]) b = idom[b];
        }
        return a;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t k = order.size(); k-- > 0;) {
            uint32_t v = order[k];
            if (v == exitNode) continue;
            uint32_t nd = ir::kNoPc;
            for (uint32_t s : succ[v]) {
                if (idom[s] == ir::kNoPc || po[s] == ir::kNoPc) continue;
                nd = nd == ir::kNoPc ? s : intersect(s, nd);
            }
            if (nd != idom[v]) {
                idom[v] = nd;
                changed = true;
            }
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (term[i] != Term::CondBranch) continue;
        uint32_t b = blockOf[i];
        uint32_t p = idom[b];
        code[i].aux = (p == ir::kNoPc || p == exitNode) ? ir::kNoPc : start[p];
    }
}

}  // namespace ptx::lower
