# The sky's effect CG.Skybox: the box's diffuse texture, unlit.


def build(pieces):
    """Writes the effect files; pieces are the shared shader texts that make-effects hands in."""
