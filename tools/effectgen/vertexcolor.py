# The vertex-colour effects: the vertex colour times the diffuse texture (and a second one).


def build(pieces):
    pass
