# The pieces every effect description is built from: shader declarations, constant bindings,
# stages, render states and the effect frame, and the writer that puts the files in the output
# folder (CRLF line ends, as the shipped files have).
import os

_folder = [None]


def set_output_folder(folder):
    os.makedirs(folder, exist_ok=True)
    _folder[0] = folder


def write(file_name, text):
    with open(os.path.join(_folder[0], file_name), "w", newline="\r\n") as out:
        out.write(text)


def register(number, semantics, type_):
    return f'<Register Number="{number}" Type="{type_}" Semantics="{semantics}"/>'


def declaration(texcoords=1, tangents=False):
    regs = [register(0, "Position", "Float3"), register(1, "Normal", "Float3")]
    for i in range(texcoords):
        regs.append(register(2 + i, "TexCoord", "Float2"))
    text = "<Declaration>\n<Stream>\n" + "\n".join(regs) + "\n</Stream>\n"
    if tangents:
        n = 2 + texcoords
        text += ("<Stream>\n" + register(n, "Tangent", "Float4") + "\n" +
                 register(n + 1, "Binormal", "Float4") + "\n</Stream>\n")
    return text + "</Declaration>\n"


def constants(kind, entries):
    out = []
    for type_, name, reg, size in entries:
        array = f' ArraySize="{size}"' if size else ""
        out.append(f'<{kind} Type="{type_}" Register="{reg}"{array} Value="Variable:{name}"/>')
    return "\n".join(out) + "\n"


def hoist_defs(code):
    """The literals (def lines) moved up behind the version line, once each: a shared piece
    brings its own, and they must come before the first instruction."""
    lines = code.split("\n")
    defs = []
    for line in lines:
        if line.startswith("def ") and line not in defs:
            defs.append(line)
    rest = [line for line in lines[1:] if not line.startswith("def ")]
    return "\n".join(lines[:1] + defs + rest)


def vertex_shader(code, decl, match=None):
    code = hoist_defs(code)
    text = "<VertexShader>\n"
    if match:
        text += match + "\n"
    return text + decl + "<Code><![CDATA[\n" + code + "]]></Code>\n</VertexShader>\n"


def pixel_shader(code, match=None):
    text = "<PixelShader>\n"
    if match:
        text += match + "\n"
    return text + "<Code><![CDATA[\n" + code + "]]></Code>\n</PixelShader>\n"


def tss(state, value):
    return f'<TextureStageState State="{state}" Value="{value}"/>'


def samp(state, value):
    return f'<SamplerState State="{state}" Value="{value}"/>'


def stage(texture, ops, linear=True):
    """One stage: its states, its texture bound to the slot variable, address and filters."""
    lines = [tss(s, v) for s, v in ops]
    if texture:
        lines.append(f'<Texture Value="Variable:{texture}"/>')
        if texture not in ("Environment", "Specular"):
            lines.append(samp("AddressU", f"Variable:{texture}AddressU"))
            lines.append(samp("AddressV", f"Variable:{texture}AddressV"))
        for f in ("MinFilter", "MagFilter", "MipFilter"):
            lines.append(samp(f, "Linear" if linear else "Point"))
    return "<Stage>\n" + "\n".join(lines) + "\n</Stage>\n"


def render_states(states):
    return "".join(f'<RenderState State="{s}" Value="{v}"/>\n' for s, v in states)


def effect(name, description, condition, techniques):
    cond = "".join(f"<Texture>{t}</Texture>" for t in condition)
    text = f"<!-- {description} -->\n<Effect>\n<Name>{name}</Name>\n"
    text += f"<Description>{description}</Description>\n<Condition>{cond}</Condition>\n"
    for tech_name, passes in techniques:
        text += f"<Technique>\n<Name>{tech_name}</Name>\n"
        for p in passes:
            text += "<Pass>\n" + p + "</Pass>\n"
        text += "</Technique>\n"
    return text + "</Effect>\n"
